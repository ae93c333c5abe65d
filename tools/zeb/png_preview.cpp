/*
 * preview_stretch maps every possible 16-bit sample to an 8-bit grey, using the summary's median,
 * noise and maximum. make_png_preview then maps each pixel through that table and passes the greys
 * to focus::encode_png. With the 65536-entry table built once, each pixel needs only a lookup.
 */
#include "tools/zeb/png_preview.h"

#include <algorithm>
#include <cmath>

#include "tools/focus/png_file.h"

namespace cli {
namespace {

// The midtone transfer function: 0 and 1 stay, `midtone` goes to one half.
double midtone_curve(double x, double midtone)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // At x = midtone the value is exactly one half. With midtone 0.25, x = 0.5 maps to 0.75.
    return (midtone - 1) * x / ((2 * midtone - 1) * x - midtone);
}

}  // namespace

std::array<uint8_t, 65536> preview_stretch(const ImageSummary& image)
{
    std::array<uint8_t, 65536> table{};
    const double median = image.median;
    // Black sits 2.8 noise units below the median, floored at 0.
    const double black = std::max(0.0, median - 2.8 * image.noise);
    const double top = image.max;
    // With nothing above the median there is no range to stretch.
    if (top <= median) {
        table.fill(128);
        return table;
    }
    const double range = top - black;
    // The sky lands at a quarter of full brightness.
    const double sky = (median - black) / range;
    // This midtone makes the curve take `sky` to 0.25. For sky 0.2 it is about 0.43, and the sky
    // then shows as grey 64.
    const double midtone = midtone_curve(sky, 0.25);
    for (size_t v = 0; v < table.size(); ++v)
        table[v] = uint8_t(std::lround(255 * midtone_curve((double(v) - black) / range, midtone)));
    return table;
}

bool make_png_preview(int width, int height, const std::vector<uint16_t>& pixels,
                      const ImageSummary& summary, std::vector<unsigned char>* file,
                      std::string* error)
{
    const std::array<uint8_t, 65536> stretch = preview_stretch(summary);
    std::vector<uint8_t> grey(pixels.size());
    std::transform(pixels.begin(), pixels.end(), grey.begin(),
                   [&](uint16_t v) { return stretch[v]; });
    return focus::encode_png(width, height, false, grey.data(), file, error);
}

}  // namespace cli
