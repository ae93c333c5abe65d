// A look at an image without a FITS viewer: an 8-bit grey PNG, stretched
// the way viewers show raw astronomical frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zeb/image_summary.h"

namespace cli {

// The 8-bit value of every 16-bit sample for an image with this summary:
// black a little below the sky (the median), the sky a dark grey, and a
// midtone curve that lifts faint stars while the brightest pixel is white.
// An image with nothing above its median shows mid-grey.
std::array<uint8_t, 65536> preview_stretch(const ImageSummary& image);

// The bytes of a PNG file (libpng) of the stretched image, top row first.
// False with *error set when libpng refuses.
bool make_png_preview(int width, int height, const std::vector<uint16_t>& pixels,
                      const ImageSummary& summary, std::vector<unsigned char>* file,
                      std::string* error);

}  // namespace cli
