// Stars on a frame of 16-bit pixels: the background they stand on and the
// pixels where they peak.  The image summary counts them; autofocus
// measures them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace focus {

// A frame of 16-bit pixels, top row first, that the caller keeps.
struct Frame {
    int width = 0, height = 0;
    const uint16_t* pixels = nullptr;

    uint16_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    size_t size() const { return size_t(width) * size_t(height); }
    bool empty() const { return width <= 0 || height <= 0 || !pixels; }
};

// The level most pixels sit at and how much they wander about it.
struct Background {
    uint16_t median = 0;
    double noise = 1;  // 1.4826 x the median absolute deviation, at least 1
};
Background measure_background(const Frame& frame);

struct Peak {
    int x = 0, y = 0;
};

// A star peaks where a pixel stands at least 5 noise above the median, is
// the highest of the 5 x 5 pixels around it (of equal pixels the first in
// reading order) and has at least two of its eight neighbours 2 noise above
// the median: a hot pixel, alone, is no star.
std::vector<Peak> find_peaks(const Frame& frame, const Background& background);

// The frame with each `factor` x `factor` block of pixels averaged into one
// (the blocks that fit whole), so that a wide, faint star stands out of a
// noise `factor` times smaller.
std::vector<uint16_t> bin_frame(const Frame& frame, int factor, int* width, int* height);

}  // namespace focus
