// The test pattern: an image whose every pixel a test can compute, so that
// readout layouts, binning and sub-frames are checked pixel for pixel.
#include "sim/sky/sky.h"

namespace sim {

uint16_t test_pattern_value(int32_t x, int32_t y, int32_t hbin, int32_t vbin)
{
    // Distinct neighbours in both directions, both bytes varying, and the
    // binning visible in the value.
    const uint32_t v =
        uint32_t(x) * 7u + uint32_t(y) * 131u + uint32_t(hbin) * 4099u + uint32_t(vbin) * 8191u;
    return uint16_t(v ^ (v >> 16));
}

namespace {

class TestPatternSky : public Sky {
public:
    std::vector<uint16_t> render(const Exposure& e) const override
    {
        std::vector<uint16_t> image(size_t(e.columns > 0 ? e.columns : 0) *
                                    size_t(e.rows > 0 ? e.rows : 0));
        size_t at = 0;
        for (int32_t r = 0; r < e.rows; ++r)
            for (int32_t c = 0; c < e.columns; ++c)
                image[at++] =
                    test_pattern_value(e.ul_x + c * e.hbin, e.ul_y + r * e.vbin, e.hbin, e.vbin);
        return image;
    }
};

}  // namespace

std::unique_ptr<Sky> make_test_pattern_sky() { return std::make_unique<TestPatternSky>(); }

}  // namespace sim
