// The V-curve as a picture, because it is easier to look at than to read:
// the stars' radius measured at each focuser position (with how much the
// stars of the frame differed), the hyperbola fitted through them and the
// best focus chosen.
#pragma once

#include <string>
#include <vector>

#include "tools/focus/focus_search.h"

namespace focus {

// A PNG file of the search's V-curve: `title` on top (the result, or why
// there is none), `caption` below it (the devices, the time).  Frames that
// showed no stars are marked on the position axis; without a best focus
// the frames are drawn without a curve.  False with *error set
// when the file cannot be made.
bool make_v_curve_plot(const SearchResult& result, const std::string& title,
                       const std::string& caption, std::vector<unsigned char>* file,
                       std::string* error);

}  // namespace focus
