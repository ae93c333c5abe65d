#include "libzeb/base/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace {

std::atomic<int64_t> g_origin{0};

// The path is read and replaced under one lock, so a line being appended on
// one thread never uses a path another thread has just released.
struct FileTarget {
    zp::Mutex mutex;
    const char* path = nullptr;
    std::atomic<bool> set{false};  // path, read without the lock
};

FileTarget& target()
{
    // Never destroyed: the library may be called from other objects' destructors
    // at exit, after function-local statics would be gone.
    static FileTarget& t = *new FileTarget;
    return t;
}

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
    // A line nobody takes (no debugger channel on this system, no file) is
    // not made: a frame's download logs every transfer.
    if (!zeb_debug_wanted())
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    double seconds = double(zp::perf_counter() - g_origin.load()) / double(zp::perf_frequency());
    char stamp[15];
    std::snprintf(stamp, sizeof stamp, "%8.3f", seconds);

    char line[1024];
    int length = std::snprintf(line, sizeof line, line_format(level), stamp, message);
    zp::debugger_output(line);

    // A line cut to fit goes to the debugger only, never half into the file.
    if (length < 0 || size_t(length) >= sizeof line)
        return;
    FileTarget& t = target();
    zp::MutexLock lock(t.mutex);
    if (t.path)
        zp::append_to_file(t.path, line, size_t(length));
}

bool zeb_debug_wanted() { return zp::debugger_output_wanted() || target().set.load(); }

void zeb_debug_reset_origin() { g_origin.store(zp::perf_counter()); }

const char* zeb_debug_swap_path(const char* path)
{
    FileTarget& t = target();
    zp::MutexLock lock(t.mutex);
    const char* previous = t.path;
    t.path = path;
    t.set.store(path != nullptr);
    return previous;
}

bool zeb_debug_has_path()
{
    FileTarget& t = target();
    zp::MutexLock lock(t.mutex);
    return t.path != nullptr;
}
