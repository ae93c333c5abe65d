// The star the tests of simulated images look at.
#pragma once

#include <cstdint>

#include "sim/sky/star_field.h"

// The brightest star of the field with `seed` (the sky's default is 1)
// whose light falls well inside the visible area, (20, 10)-(580, 390), of
// the 600 x 400 sensor those tests describe.
sim::Star brightest_star(uint64_t seed = 1);
