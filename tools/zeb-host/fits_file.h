// A 16-bit image written as a FITS file: the file zeb expose writes (cfitsio,
// BZERO 32768), appearing whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zeb/fits_writer.h"

using cli::FitsCard;

// Writes `width` x `height` pixels (row-major, the top row first) to `path`,
// with the cards in the header.  False with *error set.
bool write_fits(const std::string& path, int width, int height, const uint16_t* pixels,
                const std::vector<FitsCard>& cards, std::string* error);
