// Output files that appear whole or not at all, written where the name
// the user gave leads.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// The name of file `index` (from 1) of `count`: the name itself for one
// file, else with "-001", "-002", ... before its extension ("m31.fits" ->
// "m31-001.fits"), with more digits when the count needs them.
std::string numbered_name(const std::string& path, int index, int count);

// Writes the bytes to `path`, by what the name leads to:
//  - a regular file, or nothing: the bytes go under a temporary name beside
//    it and that is renamed to it once complete, replacing a file already
//    there;
//  - a symbolic link: the same for the file it points to (which may not
//    exist yet); the link stays;
//  - a FIFO or a character device (/dev/null, a terminal): written through,
//    as a shell's redirection does; it is never replaced;
//  - anything else (a directory, a block device, a socket) is refused.
// On failure nothing is left under a temporary name and *error says why.
bool write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes,
                      std::string* error);
bool write_whole_file(const std::string& path, const unsigned char* bytes, size_t size,
                      std::string* error);

// Whether `path` is written through its name (a FIFO, a character
// device) rather than made beside it and renamed into place.
bool written_through(const std::string& path);

// Has `make` write a file by name where write_whole_file would put its
// bytes, for a file that is not written through: `make` is handed a
// temporary name beside where `path` leads, renamed into place once `make`
// succeeds.  For a file too large to be held in memory twice.  On failure
// nothing is left under the temporary name and *error says why.
bool make_whole_file(const std::string& path,
                     const std::function<bool(const std::string& name, std::string* error)>& make,
                     std::string* error);

// Whether write_whole_file can write `path`: a file can be made where it
// would go (tried and removed), or a character device opened; so that a
// long exposure does not end in an unwritable directory.  A FIFO is taken
// as it is (opening it would wait for its reader).
bool can_write_output(const std::string& path, std::string* error);

// Whether two names name the same file: the same file on disk when both
// exist (device and inode), else the same path once symbolic links, "."
// and ".." are resolved.
bool same_file(const std::string& a, const std::string& b);

}  // namespace cli
