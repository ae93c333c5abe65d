// A 16-bit image as a FITS file, made with cfitsio.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace cli {

// One header keyword.
struct FitsCard {
    std::string name;
    std::variant<std::string, double, int64_t> value;
    std::string comment;
};

// The bytes of a FITS file holding one image of width x height 16-bit
// unsigned pixels (row-major, the top row first: the file says ROWORDER
// TOP-DOWN when the caller gives that card), stored as FITS does, signed
// with BZERO 32768.  False with *error set when cfitsio refuses.
bool make_fits(int width, int height, const uint16_t* pixels, const std::vector<FitsCard>& cards,
               std::vector<unsigned char>* file, std::string* error);

}  // namespace cli
