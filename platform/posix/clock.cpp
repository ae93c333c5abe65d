/*
 * Timing from the monotonic clock in nanoseconds, with millisecond counts derived from it, plus
 * the local date and time as text. clock_ms counts from when this code's statics were set up.
 */
#include <time.h>

#include "platform/platform.h"

namespace zp {

int64_t perf_counter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t perf_frequency() { return 1000000000; }

// Truncating to 32 bits makes this wrap about every 49.7 days.
uint32_t tick_count() { return uint32_t(perf_counter() / 1000000); }

namespace {
const int64_t load_time = perf_counter();
}

int32_t clock_ms() { return int32_t((perf_counter() - load_time) / 1000000); }

void sleep_ms(uint32_t milliseconds)
{
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time still left into ts, so the loop sleeps only the
    // rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

static void format_now(char out[9], const char* format)
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // strftime returns 0 when the text plus its terminator does not fit in 9 bytes; the output is
    // then empty.
    if (strftime(out, 9, format, &local) == 0)
        out[0] = '\0';
}

void date_text(char out[9]) { format_now(out, "%m/%d/%y"); }
void time_text(char out[9]) { format_now(out, "%H:%M:%S"); }

}  // namespace zp
