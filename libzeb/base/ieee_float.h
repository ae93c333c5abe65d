// 4-byte floats as the devices send them (cameras' calibrations and pixel
// sizes, the focusers' external-probe coefficients).
#pragma once

#include <cstdint>

// Decodes a device's 4-byte floats (least significant byte first) by the
// formula sign * 2^(e - 127) * (1 + m / 2^23) for every bit pattern: zero
// bytes give 2^-127, not 0, and e = 255 gives a large finite number.
double zeb_ieee_float(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
inline double zeb_ieee_float(const uint8_t* p) { return zeb_ieee_float(p[0], p[1], p[2], p[3]); }
