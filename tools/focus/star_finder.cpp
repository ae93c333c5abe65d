/*
 * Measures a 16-bit frame's background level and noise from a histogram of all its values, then
 * picks star peaks against thresholds set in that noise. It also averages blocks of pixels for
 * binning. find_peaks takes the median and noise that measure_background found on the same frame
 * or its binned copy.
 */
#include "tools/focus/star_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace focus {
namespace {

// The value below which `fraction` of the counted pixels lie.
uint16_t quantile(const std::vector<uint32_t>& histogram, size_t total, double fraction)
{
    // Returns the first value whose running count exceeds fraction × total: for 0.5 of the four
    // pixels 10, 10, 20, 30, the count passes 2 at 20.
    const double wanted = fraction * double(total);
    double seen = 0;
    for (size_t v = 0; v < histogram.size(); ++v) {
        seen += histogram[v];
        if (seen > wanted)
            return uint16_t(v);
    }
    return 65535;
}

}  // namespace

Background measure_background(const Frame& frame)
{
    Background b;
    if (frame.empty())
        return b;
    std::vector<uint32_t> histogram(65536);
    for (size_t i = 0; i < frame.size(); ++i)
        ++histogram[frame.pixels[i]];
    b.median = quantile(histogram, frame.size(), 0.5);
    std::vector<uint32_t> deviations(65536);
    for (size_t v = 0; v < histogram.size(); ++v)
        deviations[size_t(std::abs(int(v) - int(b.median)))] += histogram[v];
    // 1.4826 scales the median absolute deviation to a Gaussian standard deviation. The floor of 1
    // keeps the thresholds above the median on flat frames, where that deviation is 0.
    b.noise = std::max(1.0, 1.4826 * quantile(deviations, frame.size(), 0.5));
    return b;
}

std::vector<Peak> find_peaks(const Frame& frame, const Background& background)
{
    std::vector<Peak> peaks;
    if (frame.empty())
        return peaks;
    const double peak = background.median + 5 * background.noise;
    const double wing = background.median + 2 * background.noise;
    const int width = frame.width, height = frame.height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t v = frame.at(x, y);
            if (v < peak)
                continue;
            bool highest = true;
            int bright_neighbours = 0;
            // The outer loop ends once a higher neighbour is seen, because the break leaves only
            // the inner loop.
            for (int dy = -2; dy <= 2 && highest; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const uint16_t n = frame.at(nx, ny);
                    // Of equal pixels the first in reading order counts.
                    const bool before = dy < 0 || (dy == 0 && dx < 0);
                    if (n > v || (n == v && before)) {
                        highest = false;
                        break;
                    }
                    // Only the eight touching pixels count towards the neighbours, though all 24
                    // are checked for being higher.
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1 && n >= wing)
                        ++bright_neighbours;
                }
            if (highest && bright_neighbours >= 2)
                peaks.push_back({x, y});
        }
    return peaks;
}

std::vector<uint16_t> bin_frame(const Frame& frame, int factor, int* width, int* height)
{
    *width = factor > 0 && !frame.empty() ? frame.width / factor : 0;
    *height = factor > 0 && !frame.empty() ? frame.height / factor : 0;
    std::vector<uint16_t> binned(size_t(*width) * size_t(*height));
    std::vector<uint32_t> sums(static_cast<size_t>(*width));
    const double count = double(factor) * factor;
    for (int by = 0; by < *height; ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = by * factor; y < (by + 1) * factor; ++y)
            for (int bx = 0; bx < *width; ++bx)
                for (int x = bx * factor; x < (bx + 1) * factor; ++x)
                    sums[size_t(bx)] += frame.at(x, y);
        for (int bx = 0; bx < *width; ++bx)
            binned[size_t(by) * size_t(*width) + size_t(bx)] =
                uint16_t(std::lround(double(sums[size_t(bx)]) / count));
    }
    return binned;
}

}  // namespace focus
