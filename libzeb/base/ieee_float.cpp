/*
 * Splits four bytes into sign, exponent and mantissa fields and scales them with ldexp.
 */
#include "libzeb/base/ieee_float.h"

#include <cmath>

double zeb_ieee_float(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    const bool negative = (b3 & 0x80) != 0;
    const int exponent = ((b3 & 0x7F) << 1) | (b2 >> 7);
    const double mantissa = double(((b2 & 0x7F) << 16) | (b1 << 8) | b0);
    // Bytes 00 00 80 3F give exponent 127 and mantissa 0, so the result is 1.0.
    const double value = std::ldexp(1.0 + mantissa / 8388608.0, exponent - 127);
    return negative ? -value : value;
}
