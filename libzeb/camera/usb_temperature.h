// Converting set points to the whole numbers the cameras take.
#pragma once

#include <cstdint>

// v truncated toward zero and kept to its low 16 bits; false when v is not
// a number or too large to truncate (a set point no camera can mean).
bool zeb_low16_of(double v, uint16_t* out);
