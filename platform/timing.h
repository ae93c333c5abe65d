// The platform layer: time and the date.
#pragma once

#include <cstdint>

namespace zp {

int64_t perf_counter();    // high-resolution counter reading
int64_t perf_frequency();  // counts per second of perf_counter()
uint32_t tick_count();     // milliseconds since some fixed moment, wraps
// Milliseconds since the process started, as the C library's clock() counts
// them on Windows (wall-clock time).  Elsewhere clock() counts processor
// time, which stands still while the process sleeps: there it is wall-clock
// time since the platform layer was loaded.
int32_t clock_ms();
void sleep_ms(uint32_t milliseconds);

// The C library's date and time texts: "MM/DD/YY" and "HH:MM:SS".
void date_text(char out[9]);
void time_text(char out[9]);

}  // namespace zp
