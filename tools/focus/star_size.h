// How large the stars of a frame are: the half-flux radius (HFR) of each,
// the radius of the circle that holds half of its light, and of the frame
// the median of its stars' radii, which autofocus brings to its least.
#pragma once

#include <vector>

#include "tools/focus/star_finder.h"

namespace focus {

struct StarSize {
    double x = 0, y = 0;  // centre, in pixels: pixel (i, j) covers [i, i+1) x [j, j+1)
    double hfr = 0;       // half-flux radius, pixels
    double flux = 0;      // above the background, in the frame's units
    bool saturated = false;
};

// Measures the star near (x, y): its centre (the light's centroid) and its
// half-flux radius within a circle three times as wide plus a pixel.  False
// when nothing stands above the background there, or the circle leaves the
// frame (a star cut by the edge would seem smaller than it is).
bool measure_star(const Frame& frame, const Background& background, double x, double y,
                  StarSize* star);

struct FrameFocus {
    int stars = 0;                // stars measured (saturated ones left out while others are there)
    double hfr = 0;               // their median half-flux radius, pixels
    double spread = 0;            // 1.4826 x the median absolute deviation of their radii
    std::vector<StarSize> sizes;  // every star measured, saturated ones too
    bool found() const { return stars > 0; }
};

// Finds the stars of a frame, in focus or far from it: peaks on the frame
// itself and on it binned 2, 4 and 8 times (a blurred star is too faint per
// pixel to stand out unbinned), each measured once on the unbinned frame.
FrameFocus measure_focus(const Frame& frame);

}  // namespace focus
