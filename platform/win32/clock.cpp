#include <windows.h>

#include <time.h>

#include "platform/platform.h"

namespace zp {

int64_t perf_counter()
{
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

int64_t perf_frequency()
{
    LARGE_INTEGER v;
    QueryPerformanceFrequency(&v);
    return v.QuadPart;
}

uint32_t tick_count() { return GetTickCount(); }

// The C runtime's clock() counts milliseconds of wall-clock time since the
// process started (CLOCKS_PER_SEC is 1000).
int32_t clock_ms() { return int32_t(clock()); }

void sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

void date_text(char out[9]) { _strdate(out); }
void time_text(char out[9]) { _strtime(out); }

}  // namespace zp
