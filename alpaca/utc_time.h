// Times as Alpaca writes them: UTC to the millisecond,
// "2026-12-15T20:04:05.250" (the FITS form of LastExposureStartTime), and
// with a trailing "Z" for ISO 8601 (DeviceState's TimeStamp).
#pragma once

#include <chrono>
#include <string>

namespace alpaca {

std::string utc_text(std::chrono::system_clock::time_point when, bool zone_letter);

}  // namespace alpaca
