/*
 * Formats log lines with an elapsed-time stamp and a level tag, sends each to the debugger output
 * and, while a log path is set, appends it to that file. zeb_debug_open resets the time origin,
 * closes any previous path and stores a copy of the new one; zeb_debug_close frees it.
 * ZEBSetDebugLevel switches between the two, and once it has been given the path C:\ZEBDBG.TXT it
 * ignores every later call.
 */
#include "debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "../../platform/platform.h"
#include "memory.h"
#include "text.h"

const char zeb_lib_banner[] = "Software Development Library for Windows 1.99";

namespace {

std::atomic<int64_t> g_origin{0};
char* g_path = nullptr;        // tracked copy, or none
int32_t g_level = 0;           // recorded, consulted by nothing
bool g_default_latch = false;  // set by the default path, never cleared

const char* line_format(int level)
{
    switch (level) {
    case ZEB_LOG_INFO:
        return "INFO<%s>: %s\n";
    case ZEB_LOG_WARN:
        return "WARN<%s>: %s\n";
    case ZEB_LOG_FAIL:
        return "FAIL<%s>: %s\n";
    default:
        return " ALL<%s>: %s\n";
    }
}

}  // namespace

void zeb_debug(int level, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    // The stamp counts seconds since the last origin reset; before any reset the origin is 0, so
    // it counts from the counter's own start.
    double seconds = double(zp::perf_counter() - g_origin.load()) / double(zp::perf_frequency());
    char stamp[15];
    std::snprintf(stamp, sizeof stamp, "%8.3f", seconds);

    char line[1024];
    int length = std::snprintf(line, sizeof line, line_format(level), stamp, message);
    zp::debugger_output(line);

    // A line cut to fit goes to the debugger only, never half into the file.
    if (length < 0 || size_t(length) >= sizeof line)
        return;
    const char* path = g_path;
    if (path)
        zp::append_to_file(path, line, size_t(length));
}

void zeb_debug_reset_origin() { g_origin.store(zp::perf_counter()); }

void zeb_debug_forget_path() { g_path = nullptr; }

int zeb_debug_close()
{
    if (g_path) {
        zeb_debug(ZEB_LOG_ALL, "Closing debug file.");
        char* path = g_path;
        g_path = nullptr;
        zeb_mem_free(path);
    }
    return 0;
}

int zeb_debug_open(const char* path)
{
    char date[9], time[9];
    zp::date_text(date);
    zp::time_text(time);
    zeb_debug_reset_origin();
    // Closing before storing the new path sends the closing line to the old file, and a null path
    // leaves logging to the debugger only.
    zeb_debug_close();
    if (path)
        g_path = zeb_mem_strdup(path);
    zeb_debug(ZEB_LOG_ALL, "*** %s %s ***", date, time);
    zeb_debug(ZEB_LOG_ALL, "%s - Compiled %s %s", zeb_lib_banner, __DATE__, __TIME__);
    return 0;
}

extern "C" int32_t ZEBAPI ZEBSetDebugLevel(const char* path, int32_t level)
{
    if (g_default_latch)
        return 0;
    if (path && zeb_equal_nocase(path, "C:\\ZEBDBG.TXT"))
        g_default_latch = true;
    zeb_debug(ZEB_LOG_INFO, "Changing debug level to %d.", level);
    g_level = level;
    if (level == 0) {
        zeb_debug(ZEB_LOG_INFO, "Disabling debugging.");
        zeb_debug_close();
    } else {
        zeb_debug_open(path);
    }
    return 0;
}
