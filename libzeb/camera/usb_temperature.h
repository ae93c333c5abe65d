// Converting set points to the whole numbers the cameras take.
#pragma once

#include <cstdint>

// v truncated toward zero and kept to its low 16 bits; false when v is not
// a number or too large to truncate (a set point no camera can mean).
bool zeb_low16_of(double v, uint16_t* out);
// v truncated toward zero as a signed 16-bit value (two's complement in
// *out); false when it is not a number or falls outside -32768..32767.
bool zeb_signed16_of(double v, uint16_t* out);
