/*
 * Turns a double set point into a 16-bit word by truncating toward zero, and refuses values the
 * conversion cannot hold.
 */
#include "libzeb/camera/usb_temperature.h"

#include <cmath>

bool zeb_low16_of(double v, uint16_t* out)
{
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18)
        return false;
    *out = uint16_t(uint64_t(int64_t(v)));
    return true;
}

bool zeb_signed16_of(double v, uint16_t* out)
{
    // Truncation keeps everything above -32769 and below 32768.
    if (!(v > -32769.0 && v < 32768.0))
        return false;
    *out = uint16_t(int32_t(v));
    return true;
}
