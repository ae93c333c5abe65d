/*
 * Reduces a frame to its minimum, maximum, mean, median, background noise and star count. The last
 * three come from the focus star finder's background measure and peak search. A frame whose pixel
 * count differs from width x height yields all zeros.
 */
#include "tools/zeb/image_summary.h"

#include <algorithm>

#include "tools/focus/star_finder.h"

namespace cli {

ImageSummary summarize(int width, int height, const std::vector<uint16_t>& pixels)
{
    ImageSummary s;
    if (pixels.empty() || width <= 0 || height <= 0 || pixels.size() != size_t(width) * height)
        return s;
    // The sum is a double, so even a large frame of 65535s cannot overflow it.
    double sum = 0;
    for (uint16_t v : pixels)
        sum += v;
    const auto [low, high] = std::minmax_element(pixels.begin(), pixels.end());
    s.min = *low;
    s.max = *high;
    s.mean = sum / double(pixels.size());
    const focus::Frame frame{width, height, pixels.data()};
    const focus::Background background = focus::measure_background(frame);
    s.median = background.median;
    s.noise = background.noise;
    s.stars = int(focus::find_peaks(frame, background).size());
    return s;
}

}  // namespace cli
