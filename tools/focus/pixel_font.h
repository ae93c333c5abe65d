// A tiny bitmap font for the words and numbers of a plot: 5 x 7 pixels a
// character and a row below for the tails of g, j, p, q and y; printable
// ASCII.
#pragma once

#include <cstdint>

namespace focus {

constexpr int glyph_width = 5, glyph_height = 8;

// The character's columns, left to right, each with its top pixel in bit
// 0; a blank for anything outside printable ASCII.
const uint8_t* glyph(char c);

}  // namespace focus
