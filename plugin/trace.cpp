/*
 * Holds the process-wide trace switch, log path and time origin, and turns each CFuncTrace message
 * into a line prefixed with elapsed seconds and thread id before appending it to the log file.
 * StartTrace must run first: until then Print returns before any formatting.
 */
#include "plugin/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// Written only while the plug-in is constructed, before any other thread
// of the plug-in exists.
int file_switch;
char log_path[260];
int64_t time_origin;

}  // namespace

void StartTrace(const char* path)
{
    // A null path is stored as an empty string, and a longer one is cut to 259 characters.
    std::snprintf(log_path, sizeof log_path, "%s", path ? path : "");
    file_switch = 1;
}

bool TraceEnabled() { return file_switch == 1; }

CFuncTrace::CFuncTrace() : CFuncTrace("") {}

CFuncTrace::CFuncTrace(const char* name)
{
    if (time_origin == 0)
        time_origin = zp::perf_counter();
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
    if (name_[0])
        Print("[%s] Enter", name_);
}

CFuncTrace::~CFuncTrace()
{
    if (name_[0])
        Print("[%s] Exit", name_);
}

void CFuncTrace::Print(const char* format, ...)
{
    if (file_switch != 1)
        return;
    char message[1024] = {};
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (length < 0 || length > 1023)
        return;  // dropped, not cut

    // Seconds since the origin: a counter difference of 250000 at a frequency of 1000000 prints as
    // "[   0.25000:...".
    const double seconds = double(zp::perf_counter() - time_origin) / double(zp::perf_frequency());
    char line[1024] = {};
    int total = std::snprintf(line, sizeof line, "[%10.5f:%08x]%s\n", seconds,
                              unsigned(zp::thread_id()), message);
    if (total < 0)
        return;
    // A message near 1023 characters passes the earlier check, but the prefix pushes the line past
    // the buffer; it is then written cut to 1023 bytes, without its newline.
    size_t size = size_t(total) < sizeof line ? size_t(total) : sizeof line - 1;
    zp::append_to_file(log_path, line, size);
}
