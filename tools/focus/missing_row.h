// A row that a camera's download did not fill.  The library delivers a row
// whose data did not arrive as zeros (the product-10 download says so only
// in the library's log), and a camera never reads a whole row of zeros
// above its bias: such a row is a failed download, not an image.
#pragma once

#include <algorithm>
#include <cstdint>

namespace focus {

inline bool row_missing(const uint16_t* row, int32_t width)
{
    return width > 0 && std::all_of(row, row + width, [](uint16_t v) { return v == 0; });
}

}  // namespace focus
