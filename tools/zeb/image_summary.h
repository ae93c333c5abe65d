// What is in an image, in a few numbers: for the line zeb expose prints
// after each frame.
#pragma once

#include <cstdint>
#include <vector>

namespace cli {

struct ImageSummary {
    uint16_t min = 0, max = 0, median = 0;
    double mean = 0;
    double noise = 0;  // the spread of the background (from the median absolute deviation)
    int stars = 0;     // point sources found (below)
};

// Stars are counted as autofocus finds them (tools/focus/star_finder.h): a
// pixel at least 5 noise above the median that is the highest of the 5 x 5
// pixels around it and has at least two neighbours 2 noise above the
// median: a hot pixel, alone, is no star.
ImageSummary summarize(int width, int height, const std::vector<uint16_t>& pixels);

}  // namespace cli
