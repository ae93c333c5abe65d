// Whole frames from a parallel-port camera, on both routes: every pixel the
// driver delivers is the simulator's true image (the test pattern) after the
// driver's bias correction, binned and from sub-areas, on both hardware
// revisions; and eight-bit frames end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "parport/parport_session.h"
#include "sim/sim.h"
#include "sim/sky/sky.h"

namespace {

constexpr zeb_domain parallel_camera_domain = ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA;

// The KAF-0260C0-2's array is 534 columns wide; 69 overscan columns follow.
constexpr int32_t array_width = 534;
constexpr int32_t overscan = 69;

struct Frame {
    int hwrev;
    int32_t ul_x, ul_y, columns, rows;  // corner unbinned, extent binned
    int32_t hbin, vbin;
};

std::string describe(const Frame& f)
{
    return "hwrev " + std::to_string(f.hwrev) + ", " + std::to_string(f.columns) + "x" +
           std::to_string(f.rows) + " at (" + std::to_string(f.ul_x) + "," +
           std::to_string(f.ul_y) + "), bin " + std::to_string(f.hbin) + "x" +
           std::to_string(f.vbin);
}

class ParportImage : public ParportSession {
protected:
    zeb_handle expose(const Frame& f, int32_t depth)
    {
        const zeb_handle h = open_camera(parallel_camera(R"("hwrev": )" + std::to_string(f.hwrev)));
        EXPECT_EQ(ZEBSetBitDepth(h, depth), 0);
        EXPECT_EQ(ZEBSetHBin(h, f.hbin), 0);
        EXPECT_EQ(ZEBSetVBin(h, f.vbin), 0);
        EXPECT_EQ(ZEBSetImageArea(h, f.ul_x, f.ul_y, f.ul_x + f.columns, f.ul_y + f.rows), 0);
        EXPECT_EQ(ZEBSetExposureTime(h, 2000), 0);
        EXPECT_EQ(ZEBExposeFrame(h), 0);
        sim::advance_time(2.5);
        int32_t remaining = -1;
        EXPECT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
        EXPECT_EQ(remaining, 0);
        log.clear();
        return h;
    }
};
ZEB_ON_BOTH_ROUTES(ParportImage);

TEST_P(ParportImage, EveryPixelIsTheTrueImageAfterBiasCorrection)
{
    const Frame frames[] = {
        {2, 12, 4, 512, 512, 1, 1},  // the whole visible area
        {1, 20, 10, 150, 100, 2, 3},
        {2, 101, 57, 40, 30, 3, 2},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(describe(f));
        const zeb_handle h = expose(f, ZEB_BIT_DEPTH_16);
        // The camera sends n samples a row: from the image's first column
        // to the end of the overscan; the bias is the last 64 / hbin.
        const int32_t n = (array_width - f.ul_x + overscan) / f.hbin;
        const int32_t k = 64 / f.hbin;
        double sum = 0, count = 0;
        std::vector<uint16_t> row(size_t(f.columns));
        int32_t wrong = 0;
        for (int32_t r = 0; r < f.rows; ++r) {
            ASSERT_EQ(ZEBGrabRow(h, row.data(), f.columns), 0) << "row " << r;
            const int32_t y = f.ul_y + r * f.vbin;
            for (int32_t i = n - k; i < n; ++i)
                sum += sim::test_pattern_value(f.ul_x + i * f.hbin, y, f.hbin, f.vbin);
            count += k;
            const auto correction = uint16_t(int32_t(std::trunc(sum / count - 200)));
            for (int32_t c = 0; c < f.columns; ++c) {
                const uint16_t truth =
                    sim::test_pattern_value(f.ul_x + c * f.hbin, y, f.hbin, f.vbin);
                if (row[size_t(c)] != uint16_t(truth - correction) && ++wrong <= 5)
                    ADD_FAILURE() << "row " << r << " column " << c << ": " << row[size_t(c)]
                                  << ", expected " << uint16_t(truth - correction);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(log.messages("WARN").empty());
        // The rows above the image were flushed before the first row, those
        // below it after the last.
        const std::vector<uint16_t> words = written_words();
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front(), 0xC000 | f.ul_y);
        EXPECT_EQ(words.back(), 0xC000 | (520 - f.vbin * f.rows - f.ul_y));
        EXPECT_EQ(ZEBClose(h), 0);
    }
}

TEST_P(ParportImage, EightBitRowsArriveAsOneBytePerPixel)
{
    const Frame f = {2, 12, 4, 512, 20, 1, 1};
    const zeb_handle h = expose(f, ZEB_BIT_DEPTH_8);
    std::vector<uint8_t> row(size_t(f.columns) + 8, 0xEE);
    for (int32_t r = 0; r < f.rows; ++r) {
        ASSERT_EQ(ZEBGrabRow(h, row.data(), f.columns), 0) << "row " << r;
        for (int32_t c = 0; c < f.columns; ++c) {
            const uint16_t truth = sim::test_pattern_value(f.ul_x + c, f.ul_y + r, 1, 1);
            ASSERT_EQ(row[size_t(c)], truth >> 8) << "row " << r << " column " << c;
        }
        EXPECT_EQ(row[size_t(f.columns)], 0xEE) << "one byte a pixel: nothing beyond the width";
    }
    EXPECT_TRUE(log.has("INFO", " Read: 24f")) << "591 bytes a row";
    EXPECT_FALSE(log.contains("Overscan bias average")) << "no bias correction at eight bits";
    EXPECT_TRUE(log.messages("WARN").empty());
}

TEST_P(ParportImage, ARowLongerThanTheGrabRequestCarriesIsRefused)
{
    // The KAF-16801 is 4145 columns wide: from column 44 a row has 4170
    // samples unbinned, more than the 4095 the request's 12 bits carry;
    // binned by 2 it has 2085.
    const zeb_handle h = open_camera(parallel_camera(R"("model_id": 19)"));
    for (int32_t hbin : {1, 2}) {
        SCOPED_TRACE("hbin " + std::to_string(hbin));
        ASSERT_EQ(ZEBSetHBin(h, hbin), 0);
        ASSERT_EQ(ZEBSetImageArea(h, 44, 29, 44 + 100, 29 + 2), 0);
        ASSERT_EQ(ZEBSetExposureTime(h, 100), 0);
        ASSERT_EQ(ZEBExposeFrame(h), 0);
        sim::advance_time(0.5);
        log.clear();
        std::vector<uint16_t> row(100);
        if (hbin == 1) {
            EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_INVALID);
            EXPECT_TRUE(log.has("FAIL", "Image row of 4170 pixels is wider than 4095."));
            EXPECT_TRUE(written_words().empty()) << "nothing was asked of the camera";
        } else {
            EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), 0);
            EXPECT_EQ(written_words().back(), 0xB000 | 2085);
            EXPECT_TRUE(log.messages("WARN").empty());
        }
        ZEBCancelExposure(h);
    }
}

TEST_P(ParportImage, AWidthBeyondTheRowDeliversTheRowOnly)
{
    // From column 500 at hbin 2 a row has (534 - 500 + 69) / 2 = 51 samples.
    const Frame f = {2, 500, 4, 12, 1, 2, 1};
    const zeb_handle h = expose(f, ZEB_BIT_DEPTH_16);
    std::vector<uint16_t> row(60, 0xEEEE);
    ASSERT_EQ(ZEBGrabRow(h, row.data(), 60), 0);
    EXPECT_EQ(written_words()[1], 0xB033);
    // The 51 samples are the image, bias-corrected by the last 32 of them.
    const int32_t n = 51, k = 64 / f.hbin;
    double sum = 0;
    for (int32_t i = n - k; i < n; ++i)
        sum += sim::test_pattern_value(f.ul_x + i * f.hbin, f.ul_y, f.hbin, f.vbin);
    const auto correction = uint16_t(int32_t(std::trunc(sum / k - 200)));
    for (int32_t c = 0; c < n; ++c) {
        const uint16_t truth = sim::test_pattern_value(f.ul_x + c * f.hbin, f.ul_y, f.hbin, f.vbin);
        EXPECT_EQ(row[size_t(c)], uint16_t(truth - correction)) << c;
    }
    for (size_t c = 51; c < row.size(); ++c)
        EXPECT_EQ(row[c], 0xEEEE) << c;
}

}  // namespace
