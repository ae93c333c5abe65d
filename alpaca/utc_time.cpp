/*
 * Formats a system-clock time as UTC text: strftime writes the whole seconds, then the millisecond
 * remainder and an optional "Z" are appended.
 */
#include "alpaca/utc_time.h"

#include <cstdio>
#include <ctime>

namespace alpaca {

std::string utc_text(std::chrono::system_clock::time_point when, bool zone_letter)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[48];
    // The remainder is zero-padded to three digits, so 1250 ms since a whole second gives ".250".
    std::snprintf(full, sizeof full, "%s.%03d%s", text, int(ms % 1000), zone_letter ? "Z" : "");
    return full;
}

}  // namespace alpaca
