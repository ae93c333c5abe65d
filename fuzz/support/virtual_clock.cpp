// The platform's clock for the fuzz targets, in place of the system's
// (platform/posix/clock.cpp): time runs as the system's monotonic clock
// does, plus every sleep, which returns at once after moving the clock on by
// its length.  The library's pauses (a retried USB transfer, the polling of
// a moving wheel, a serial line tried again) and the time-outs that count
// them then cost nothing, and a target runs at thousands of inputs a
// second; the simulator's clock, which reads this one, sees the time pass.
#include <time.h>

#include <atomic>

#include "platform/platform.h"

namespace zp {

namespace {

std::atomic<int64_t> g_slept{0};  // nanoseconds

int64_t monotonic()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const int64_t load_time = monotonic();

}  // namespace

int64_t perf_counter() { return monotonic() + g_slept.load(); }

int64_t perf_frequency() { return 1000000000; }

uint32_t tick_count() { return uint32_t(perf_counter() / 1000000); }

int32_t clock_ms() { return int32_t((perf_counter() - load_time) / 1000000); }

void sleep_ms(uint32_t milliseconds) { g_slept += int64_t(milliseconds) * 1000000; }

void date_text(char out[9])
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    if (strftime(out, 9, "%m/%d/%y", &local) == 0)
        out[0] = '\0';
}

void time_text(char out[9])
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    if (strftime(out, 9, "%H:%M:%S", &local) == 0)
        out[0] = '\0';
}

}  // namespace zp
