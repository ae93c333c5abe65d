// A FITS image file read back whole with cfitsio: its size, its 16-bit
// pixels and every header card.  Linux only, where cfitsio is.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FitsImage {
    explicit FitsImage(const std::string& path);

    int status = 0;  // cfitsio's: 0 when the file was read whole
    int bitpix = 0;
    long width = 0, height = 0;
    std::vector<uint16_t> pixels;             // row by row, as the file holds them
    std::map<std::string, std::string> keys;  // each value as the header writes it

    uint16_t at(long x, long y) const { return pixels[size_t(y * width + x)]; }
    // A text value without its quotes and trailing blanks; "(missing)".
    std::string text(const std::string& key) const;
    // A number's value; NaN when the card is missing or holds no number.
    double number(const std::string& key) const;
};
