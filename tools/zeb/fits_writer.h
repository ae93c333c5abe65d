// A 16-bit image as a FITS file, made with cfitsio.
#pragma once

#include <chrono>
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

// A moment as every FITS file of the project dates it (DATE-OBS): UTC to
// the millisecond, without a zone letter, as INDI writes it:
// "2024-05-01T21:04:05.250".  The milliseconds are cut, not rounded.
std::string fits_time(std::chrono::system_clock::time_point when);

}  // namespace cli
