// The simulated sky's fixed objects: stars at sky positions and the
// sensor's hot pixels, both in unbinned sensor coordinates (pixel (i, j)
// covers [i, i+1) x [j, j+1)).  They come from a seed alone, cell by cell,
// so any part of the plane holds the same objects however it is asked for:
// every exposure, sub-frame and binning of a camera shows the same stars.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct Star {
    double x = 0, y = 0;  // centre
    double flux = 0;      // electrons per second, all pixels together
};

struct HotPixel {
    int32_t x = 0, y = 0;
    double current = 0;  // electrons per second at the dark current's reference temperature
};

struct StarFieldSettings {
    uint64_t seed = 1;
    double stars_per_megapixel = 200;
    // Star fluxes (electrons per second): as many stars in each factor of
    // brightness as in the next, so faint stars are many and bright ones few.
    double faintest = 20, brightest = 2e6;
    double hot_pixels_per_megapixel = 5;
    double hot_pixel_min = 5, hot_pixel_max = 200;  // electrons per second
};

class StarField {
public:
    explicit StarField(const StarFieldSettings& settings) : settings_(settings) {}

    // The stars whose centres lie in [x0, x1) x [y0, y1).
    std::vector<Star> stars(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    // The hot pixels in [x0, x1) x [y0, y1).
    std::vector<HotPixel> hot_pixels(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;

private:
    const StarFieldSettings settings_;
};

}  // namespace sim
