// The platform layer: files.
#pragma once

#include <cstddef>

namespace zp {

// Append one block to a file: open (create when missing, never truncate),
// write at the end, close.  False when the file could not be opened or the
// write was short.
bool append_to_file(const char* path, const char* data, size_t length);
// Whether a file or directory of that name exists (its attributes can be
// read).
bool path_exists(const char* path);
// The full path of an existing file (from the root, links resolved where
// the system has them); false when there is no such file or it does not fit.
bool full_path(const char* path, char* out, size_t size);

}  // namespace zp
