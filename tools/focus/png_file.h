// PNG files in memory from 8-bit pixels (libpng): the previews of the front
// ends and the V-curve plot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace focus {

// `pixels`: `width` x `height` grey bytes, or three (red, green, blue) a
// pixel when `colour`, the top row first.  False with *error set when
// libpng refuses.
bool encode_png(int width, int height, bool colour, const uint8_t* pixels,
                std::vector<unsigned char>* file, std::string* error);

}  // namespace focus
