// Product-2 cameras through the public API against the simulated camera:
// the exposure's requests, the flushes around the image, the rows fetched in
// batches and every pixel of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_fixture.h"
#include "libzeb/base/errors.h"
#include "sim/sim.h"
#include "sim/sky/sky.h"

namespace {

std::string sensor(int width, int height, const std::string& hwrev = "0x0201")
{
    return R"(, "hwrev": ")" + hwrev + R"(", "array": [)" + std::to_string(width) + ", " +
           std::to_string(height) + R"(], "visible": [0, 0, )" + std::to_string(width) + ", " +
           std::to_string(height) + "]";
}

class Product2 : public CameraTest {
protected:
    std::vector<std::string> lines_starting(const std::string& word, const std::string& start) const
    {
        std::vector<std::string> out;
        for (const auto& m : messages(word))
            if (m.rfind(start, 0) == 0)
                out.push_back(m);
        return out;
    }
    double camera_count(const char* quantity) const
    {
        return sim::quantity(std::string("zebcam0.") + quantity).value_or(0);
    }
};

TEST_F(Product2, AnExposureFlushesAroundTheImage)
{
    open(camera_description(2, "0x0210", sensor(60, 40)));
    ASSERT_EQ(ZEBSetImageArea(h, 3, 5, 43, 25), 0);
    ASSERT_EQ(ZEBSetNFlushes(h, 2), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "IOW ep:02 len:0006 : 01 05 00 03 00 05 ",
                              "IOW ep:02 len:0006 : 01 06 00 01 00 01 ",
                              "IOW ep:02 len:0006 : 01 07 00 04 00 04 ",
                              "IOW ep:02 len:0008 : 01 08 00 00 00 00 00 64 ",
                              "IOW ep:02 len:0006 : 01 07 00 04 00 04 ",
                              "IOW ep:02 len:0004 : 01 0c 00 28 ",
                              "IOW ep:02 len:0004 : 01 0c 00 28 ",
                              "IOW ep:02 len:0004 : 01 09 00 00 ",
                          }));
    EXPECT_EQ(
        messages("INFO"),
        (std::vector<std::string>{"Exposure flags: 0000", "Flushing 2 times.", "Flushing 40 rows.",
                                  "Flushing 40 rows.", "Starting exposure..."}));
    EXPECT_EQ(record()->flush_before, 5);
    EXPECT_EQ(record()->flush_after, 40 - 20 - 5);
    wait(1);
    log.clear();
    EXPECT_EQ(grab(20, 40), pattern_image(3, 5, 40, 20));
    EXPECT_EQ(
        lines_starting("INFO", "Flushing"),
        (std::vector<std::string>{"Flushing 5 rows before image download.", "Flushing 5 rows.",
                                  "Flushing 15 rows after image download.", "Flushing 15 rows."}));
    // The camera saw every row of its sensor go: flushed before the
    // exposure, above the image, or below it.
    EXPECT_EQ(camera_count("flushes"), 4);
    EXPECT_EQ(camera_count("flushed_rows"), 2 * 40 + 5 + 15);
}

TEST_F(Product2, ExposureFlags)
{
    struct Case {
        int32_t frame_type;
        std::vector<int32_t> shutter;
        const char* flags;
    } cases[] = {
        {ZEB_FRAME_TYPE_NORMAL, {}, "0000"},
        {ZEB_FRAME_TYPE_DARK, {}, "0001"},
        {ZEB_FRAME_TYPE_FLOOD, {}, "0000"},  // product 2 does not flood
        {ZEB_FRAME_TYPE_NORMAL, {ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW}, "0004"},
        {ZEB_FRAME_TYPE_DARK, {ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH}, "000d"},
        // Closing the shutter ends triggering; the level chosen stays and
        // is sent as it is.
        {ZEB_FRAME_TYPE_NORMAL, {ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH, ZEB_SHUTTER_CLOSE}, "0008"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        open(camera_description(2, "0x0210", sensor(20, 10)));
        ASSERT_EQ(ZEBSetFrameType(h, c.frame_type), 0);
        for (int32_t code : c.shutter)
            ASSERT_EQ(ZEBControlShutter(h, code), 0);
        log.clear();
        ASSERT_EQ(ZEBExposeFrame(h), 0);
        EXPECT_TRUE(log.has("INFO", std::string("Exposure flags: ") + c.flags));
        EXPECT_EQ(requests("01 09"),
                  std::vector<std::string>{"IOW ep:02 len:0004 : 01 09 " +
                                           std::string(c.flags).insert(2, " ") + " "});
    }
}

TEST_F(Product2, RowsComeInBatchesBelow64Kilobytes)
{
    open(camera_description(2, "0x0210", sensor(1000, 100)));
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(record()->batch_rows, 32);
    log.clear();
    const std::vector<uint16_t> image = grab(100, 1000);
    EXPECT_EQ(image, pattern_image(0, 0, 1000, 100));
    EXPECT_EQ(lines_starting("INFO", "Grabbing"),
              (std::vector<std::string>{
                  "Grabbing 32 rows of width 1000.", "Grabbing 32 rows of width 1000.",
                  "Grabbing 32 rows of width 1000.", "Grabbing 4 rows of width 1000."}));
    EXPECT_EQ(requests("01 0d"), (std::vector<std::string>{
                                     "IOW ep:02 len:0006 : 01 0d 03 e8 00 20 ",
                                     "IOW ep:02 len:0006 : 01 0d 03 e8 00 20 ",
                                     "IOW ep:02 len:0006 : 01 0d 03 e8 00 20 ",
                                     "IOW ep:02 len:0006 : 01 0d 03 e8 00 04 ",
                                 }));
    const auto replies = reads(0x82);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].substr(0, 21), "IOR ep:82 len:fa00 : ") << "64000 bytes";
    EXPECT_EQ(replies[3].substr(0, 21), "IOR ep:82 len:1f40 : ") << "8000 bytes";
}

// Hardware 0x01xx sends each value less half the range: the driver adds it
// back, modulo 65536.
TEST_F(Product2, Hardware0x01xxValuesAreOffsetByHalfTheRange)
{
    struct Case {
        const char* hwrev;
        uint16_t offset;
    } cases[] = {{"0x0102", 0x8000}, {"0x0201", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hwrev);
        open(camera_description(2, "0x0300", sensor(64, 8, c.hwrev)));
        const std::vector<uint16_t> image = take(8, 64);
        EXPECT_EQ(image, pattern_image(0, 0, 64, 8));
        // The reply's first value as the camera sent it.
        const auto replies = reads(0x82);
        ASSERT_FALSE(replies.empty());
        const std::string& first = replies[0];
        const uint16_t raw = uint16_t(std::stoul(first.substr(21, 2), nullptr, 16) << 8 |
                                      std::stoul(first.substr(24, 2), nullptr, 16));
        EXPECT_EQ(image[0], uint16_t(raw + c.offset)) << first;
    }
}

// The offset wraps around: the camera's 0x0000 is half the range, its
// 0xFFFF one below.
TEST_F(Product2, TheHalfRangeOffsetWrapsAround)
{
    struct Case {
        int32_t x, y;  // the test pattern holds `value` there
        uint16_t value;
        const char* sent;  // what the camera sends for it
    } cases[] = {{2888, 2, 0x8000, "00 00 "}, {2813, 6, 0x7FFF, "ff ff "}};
    open(camera_description(2, "0x0300", sensor(3000, 8, "0x0102")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ASSERT_EQ(sim::test_pattern_value(c.x, c.y, 1, 1), c.value);
        ASSERT_EQ(ZEBSetImageArea(h, c.x, c.y, c.x + 4, c.y + 1), 0);
        log.clear();
        const std::vector<uint16_t> row = take(1, 4);
        EXPECT_EQ(row, pattern_image(c.x, c.y, 4, 1));
        EXPECT_EQ(row[0], c.value);
        const auto replies = reads(0x82);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].substr(21, 6), c.sent) << replies[0];
    }
}

TEST_F(Product2, EveryBinningAndSubFrameDeliversTheTrueImage)
{
    struct Area {
        int32_t ul_x, ul_y, columns, rows, hbin, vbin;
    } areas[] = {
        {0, 0, 60, 40, 1, 1},  // the whole sensor
        {5, 3, 13, 7, 2, 3},   // a binned sub-frame of odd size
        {0, 0, 20, 13, 3, 3},  // binned 3 x 3
        {10, 35, 7, 5, 1, 1},  // down to the last row: nothing flushed after
        {59, 0, 1, 40, 1, 1},  // one column
        {0, 0, 4, 2, 16, 16},  // the largest bins
    };
    for (const char* hwrev : {"0x0201", "0x0102"}) {
        open(camera_description(2, "0x0300", sensor(60, 40, hwrev)));
        for (const Area& a : areas) {
            SCOPED_TRACE(std::string(hwrev) + " area " + std::to_string(a.ul_x) + "," +
                         std::to_string(a.ul_y) + " " + std::to_string(a.columns) + "x" +
                         std::to_string(a.rows) + " bin " + std::to_string(a.hbin) + "x" +
                         std::to_string(a.vbin));
            ASSERT_EQ(ZEBSetHBin(h, a.hbin), 0);
            ASSERT_EQ(ZEBSetVBin(h, a.vbin), 0);
            ASSERT_EQ(ZEBSetImageArea(h, a.ul_x, a.ul_y, a.ul_x + a.columns, a.ul_y + a.rows), 0);
            EXPECT_EQ(take(a.rows, a.columns),
                      pattern_image(a.ul_x, a.ul_y, a.columns, a.rows, a.hbin, a.vbin));
        }
    }
}

// A row must fit the 130048-byte transfer buffer: a wider image is refused
// before the camera is told anything; rows of 32768 pixels and more come
// one per request.
TEST_F(Product2, RowsWiderThanTheTransferBufferAreRefused)
{
    open(camera_description(2, "0x0300", sensor(65535, 4)));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 65025, 2), 0);
    log.clear();
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_INVALID);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(messages("FAIL"),
              std::vector<std::string>{"Image row of 65025 pixels is wider than 65024."});

    for (int32_t width : {65024, 40000}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(ZEBSetImageArea(h, 0, 0, width, 2), 0);
        log.clear();
        EXPECT_EQ(take(2, width), pattern_image(0, 0, width, 2));
        EXPECT_EQ(record()->batch_rows, 1);
        EXPECT_EQ(reads(0x82).size(), 2u) << "one row per request";
    }
}

// Rows that did not arrive are no image data: a batch that comes short
// (the camera moved fewer bytes and called it done) fails the grab that
// fetched it, and every row of it, instead of handing out zeros.
TEST_F(Product2, ABatchThatComesShortFailsItsRows)
{
    // Replies of up to 100 bytes pass; the 8 rows of 40 pixels (640 bytes)
    // do not.
    open(camera_description(2, "0x0210", sensor(40, 8), R"(, "faults": [
        {"on": "bulk_in", "count": 0, "deliver": 100}])"));
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    wait(1);
    std::vector<uint16_t> row(40, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 40), ZEB_ERR_IO);
    EXPECT_EQ(messages("FAIL"), std::vector<std::string>{"Only 100 of 640 bytes of rows arrived."});
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 40), ZEB_ERR_IO) << "the next row is not taken from it";
}

TEST_F(Product2, RowsNeedTheirExposure)
{
    open(camera_description(2, "0x0210", sensor(40, 10)));
    std::vector<uint16_t> row(40, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 40), ZEB_ERR_INVALID) << "no exposure has set a row width";
    EXPECT_TRUE(requests().empty());

    // An area widened since the exposure: its rows get zeros beyond what the
    // exposure read.
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 20, 10), 0);
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 40, 10), 0);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 40), 0);
    std::vector<uint16_t> want = pattern_image(0, 0, 20, 1);
    want.resize(40, 0);
    EXPECT_EQ(row, want);
}

// A batch the camera does not deliver is the grab's error: no row is given,
// none counts as delivered, and the next grab asks for the batch again.
TEST_F(Product2, ABatchThatFailsIsAnError)
{
    const std::string camera = sensor(1000, 100);
    auto expose_and_grab_the_first_batch = [this] {
        ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
        ASSERT_EQ(ZEBExposeFrame(h), 0);
        EXPECT_EQ(grab(32, 1000), pattern_image(0, 0, 1000, 32));
    };
    open(camera_description(2, "0x0210", camera));
    expose_and_grab_the_first_batch();
    // The second batch's reply fails.
    const std::string fault = R"(, "faults": [{"on": "bulk_in", "after": )" +
                              std::to_string(transfers("bulk_in")) + R"(, "fail": true}])";
    open(camera_description(2, "0x0210", camera, fault));
    expose_and_grab_the_first_batch();
    log.clear();
    std::vector<uint16_t> row(1000, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 1000), ZEB_ERR_IO);
    EXPECT_EQ(row, std::vector<uint16_t>(1000, 0xEEEE)) << "nothing given";
    EXPECT_EQ(record()->rows_done, 32);
    EXPECT_EQ(record()->rows_left, 68);
    EXPECT_TRUE(log.has("WARN", std::string("Communication error: -5 [") + zeb_strerror(-5) + "]"));
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 1000), 0);
    EXPECT_EQ(requests("01 0d").size(), 2u) << "the batch is asked for again";
}

// A flush around the image that fails is the grab's error; its rows stay
// to be flushed.
TEST_F(Product2, AFlushThatFailsDuringTheGrabIsAnError)
{
    struct Case {
        const char* what;
        int32_t rows_before;      // rows grabbed before the failing grab
        int32_t camdata::*flush;  // the flush that fails
        int32_t rows;             // rows it flushes
        bool row_given;           // whether the failing grab has copied its row
    } cases[] = {
        {"before the image", 0, &camdata::flush_before, 5, false},
        {"after the image", 19, &camdata::flush_after, 15, true},
    };
    const std::string camera = sensor(60, 40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto expose_and_grab = [&] {
            ASSERT_EQ(ZEBSetImageArea(h, 3, 5, 43, 25), 0);
            ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
            ASSERT_EQ(ZEBExposeFrame(h), 0);
            EXPECT_EQ(grab(c.rows_before, 40), pattern_image(3, 5, 40, c.rows_before));
        };
        open(camera_description(2, "0x0210", camera));
        expose_and_grab();
        const std::string fault = R"(, "faults": [{"on": "bulk_out", "after": )" +
                                  std::to_string(transfers("bulk_out")) + R"(, "fail": true}])";
        open(camera_description(2, "0x0210", camera, fault));
        expose_and_grab();
        log.clear();
        std::vector<uint16_t> row(40, 0xEEEE);
        EXPECT_EQ(ZEBGrabRow(h, row.data(), 40), ZEB_ERR_IO);
        EXPECT_EQ(record()->*c.flush, c.rows) << "not cleared";
        EXPECT_TRUE(
            log.has("WARN", std::string("Communication error: -5 [") + zeb_strerror(-5) + "]"));
        if (c.row_given) {
            EXPECT_EQ(row, pattern_image(3, 5 + c.rows_before, 40, 1));
            continue;
        }
        EXPECT_EQ(row, std::vector<uint16_t>(40, 0xEEEE)) << "nothing given";
        EXPECT_TRUE(requests("01 0d").empty());
        EXPECT_EQ(record()->rows_done, 0);
        // The next grab flushes them and delivers the image.
        EXPECT_EQ(grab(20, 40), pattern_image(3, 5, 40, 20));
        EXPECT_EQ(camera_count("flushed_rows"), 5 + 15);
    }
}

TEST_F(Product2, AnImageOfNoWidthStartsTheExposureButNoRows)
{
    open(camera_description(2, "0x0210", sensor(40, 10)));
    ASSERT_EQ(ZEBSetImageArea(h, 5, 0, 5, 10), 0);
    log.clear();
    EXPECT_EQ(ZEBExposeFrame(h), -1);
    EXPECT_EQ(requests("01 09").size(), 1u);
}

// An area whose bottom lies far above its top leaves the smallest 32-bit
// number as the count of rows; the rows after the first are counted from it
// without overflowing.
TEST_F(Product2, RowsOfAnAreaUpsideDownAreCountedWithoutOverflow)
{
    open(camera_description(2, "0x0210", sensor(40, 10)));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 40, INT32_MIN), 0);
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    wait(1);
    std::vector<uint16_t> row(40, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 40), 0);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 40), 0);
    EXPECT_EQ(requests("01 0d").size(), 2u) << "a batch of one row each";
}

TEST_F(Product2, CancelEndsTheExposureWithAShortOne)
{
    open(camera_description(2, "0x0210", sensor(40, 10)));
    ASSERT_EQ(ZEBSetExposureTime(h, 30000), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    log.clear();
    EXPECT_EQ(ZEBCancelExposure(h), 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{"IOW ep:02 len:0004 : 01 0a 00 00 ",
                                                    "IOW ep:02 len:0008 : 01 08 00 00 00 00 00 0a ",
                                                    "IOW ep:02 len:0004 : 01 09 00 00 "}));
    EXPECT_EQ(record()->exposure, 30000) << "the next exposure sends its own time";
}

TEST_F(Product2, StatusIsTheRemainingTimeOnly)
{
    open(camera_description(2, "0x0210", sensor(40, 10)));
    ASSERT_EQ(ZEBSetExposureTime(h, 1500), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    wait(1);
    log.clear();
    int32_t remaining = -1;
    EXPECT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
    EXPECT_EQ(remaining, 500);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:02 len:0002 : 01 0b "});
    uint32_t status = 0;
    EXPECT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_UNKNOWN);
    EXPECT_EQ(requests().size(), 1u) << "no status word is asked for";
}

TEST_F(Product2, FlushingRows)
{
    open(camera_description(2, "0x0210", sensor(40, 10)));
    EXPECT_EQ(ZEBFlushRow(h, 7, 3), 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "IOW ep:02 len:0006 : 01 07 00 04 00 04 ",
                              "IOW ep:02 len:0004 : 01 0c 00 07 ",
                              "IOW ep:02 len:0004 : 01 0c 00 07 ",
                              "IOW ep:02 len:0004 : 01 0c 00 07 ",
                          }));
    EXPECT_EQ(messages("INFO"), std::vector<std::string>(3, "Flushing 7 rows."));
    log.clear();
    EXPECT_EQ(ZEBFlushRow(h, 0, 3), 0);
    EXPECT_EQ(ZEBFlushRow(h, -1, 3), ZEB_ERR_INVALID);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Product2, ARowWiderThanTheImageIsCut)
{
    open(camera_description(2, "0x0210", sensor(1100, 4)));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 1000, 2), 0);
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    log.clear();
    std::vector<uint16_t> row(2000, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 2000), 0);
    EXPECT_EQ(messages("FAIL"),
              (std::vector<std::string>{"Requested row too wide, truncating.",
                                        "  Requested width: 2000", "  Set width: 1000"}));
    EXPECT_EQ(std::vector<uint16_t>(row.begin(), row.begin() + 1000), pattern_image(0, 0, 1000, 1));
    EXPECT_EQ(std::vector<uint16_t>(row.begin() + 1000, row.end()),
              std::vector<uint16_t>(1000, 0xEEEE));
}

}  // namespace
