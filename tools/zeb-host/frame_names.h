// The file each frame is written to, from the --out pattern.
#pragma once

#include <string>

namespace host {

// The printf conversions in an --out pattern: a %d (with a width, zero-
// padded or not) counts, %% is a plain %, anything else is -1 (it would
// read arguments that are not there).
int pattern_conversions(const std::string& pattern);

// The file of frame `frame` (from 1) of `frames`: the pattern's %d filled
// in, or without one, "-N" before the extension from the second frame on.
// The pattern must have passed pattern_conversions (0 or 1).
std::string frame_name(const std::string& pattern, int frame, int frames);

}  // namespace host
