#include "tools/zeb/png_preview.h"

#include <algorithm>
#include <cmath>
#include <png.h>

namespace cli {
namespace {

// The midtone transfer function: 0 and 1 stay, `midtone` goes to one half.
double midtone_curve(double x, double midtone)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return (midtone - 1) * x / ((2 * midtone - 1) * x - midtone);
}

}  // namespace

std::array<uint8_t, 65536> preview_stretch(const ImageSummary& image)
{
    std::array<uint8_t, 65536> table{};
    const double median = image.median;
    const double black = std::max(0.0, median - 2.8 * image.noise);
    const double top = image.max;
    if (top <= median) {
        table.fill(128);
        return table;
    }
    const double range = top - black;
    // The sky lands at a quarter of full brightness.
    const double sky = (median - black) / range;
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

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // Once for the size, once to write.
    bool made = png_image_write_get_memory_size(image, size, 0, grey.data(), 0, nullptr);
    if (made) {
        file->resize(size);
        made = png_image_write_to_memory(&image, file->data(), &size, 0, grey.data(), 0, nullptr);
        file->resize(size);
    }
    if (!made || PNG_IMAGE_FAILED(image)) {
        *error = std::string("libpng: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace cli
