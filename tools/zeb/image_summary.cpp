#include "tools/zeb/image_summary.h"

#include <algorithm>
#include <cmath>

namespace cli {
namespace {

uint16_t quantile(const std::vector<uint32_t>& histogram, size_t total, double fraction)
{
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

ImageSummary summarize(int width, int height, const std::vector<uint16_t>& pixels)
{
    ImageSummary s;
    if (pixels.empty() || width <= 0 || height <= 0 || pixels.size() != size_t(width) * height)
        return s;
    std::vector<uint32_t> histogram(65536);
    double sum = 0;
    for (uint16_t v : pixels) {
        ++histogram[v];
        sum += v;
    }
    const auto [low, high] = std::minmax_element(pixels.begin(), pixels.end());
    s.min = *low;
    s.max = *high;
    s.mean = sum / double(pixels.size());
    s.median = quantile(histogram, pixels.size(), 0.5);
    std::vector<uint32_t> deviations(65536);
    for (size_t v = 0; v < histogram.size(); ++v)
        deviations[size_t(std::abs(int(v) - int(s.median)))] += histogram[v];
    s.noise = std::max(1.0, 1.4826 * quantile(deviations, pixels.size(), 0.5));

    const double peak = s.median + 5 * s.noise, wing = s.median + 2 * s.noise;
    auto at = [&](int x, int y) { return pixels[size_t(y) * width + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t v = at(x, y);
            if (v < peak)
                continue;
            bool highest = true;
            int bright_neighbours = 0;
            for (int dy = -2; dy <= 2 && highest; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const uint16_t n = at(nx, ny);
                    // Of equal pixels the first in reading order counts.
                    const bool before = dy < 0 || (dy == 0 && dx < 0);
                    if (n > v || (n == v && before)) {
                        highest = false;
                        break;
                    }
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1 && n >= wing)
                        ++bright_neighbours;
                }
            if (highest && bright_neighbours >= 2)
                ++s.stars;
        }
    return s;
}

}  // namespace cli
