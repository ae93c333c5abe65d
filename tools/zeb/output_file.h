// Output files that appear whole or not at all.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The name of file `index` (from 1) of `count`: the name itself for one
// file, else with "-001", "-002", ... before its extension ("m31.fits" ->
// "m31-001.fits"), with more digits when the count needs them.
std::string numbered_name(const std::string& path, int index, int count);

// Writes the bytes under a temporary name in the same directory and renames
// that to `path` once complete, replacing a file already there.  On failure
// nothing is left under either name and *error says why.
bool write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes,
                      std::string* error);

// Whether a file can be made beside `path` (tried and removed), so that a
// long exposure does not end in an unwritable directory.
bool can_write_beside(const std::string& path, std::string* error);

}  // namespace cli
