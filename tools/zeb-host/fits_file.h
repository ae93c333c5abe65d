// A 16-bit image written as a FITS file with cfitsio.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct FitsCard {
    std::string name;
    std::variant<std::string, double, int64_t> value;
    std::string comment;
};

// Writes `width` x `height` pixels (row-major, the top row first) to `path`,
// with the cards in the header.  False with *error set.
bool write_fits(const std::string& path, int width, int height, const uint16_t* pixels,
                const std::vector<FitsCard>& cards, std::string* error);
