// Product-10 cameras through the public API against the simulated camera:
// the exposure request, the geometry it answers, the frame downloaded from
// bulk endpoint 0x82 and every row rebuilt from it, faults on the way, the
// exposure's status over time, and video.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "libzeb/base/errors.h"
#include "libzeb/base/memory.h"
#include "sim/sim.h"

namespace {

const std::string serial = R"(, "serial": "P10")";

// A small sensor; `more` adds fields to the camera object.
std::string sensor(int width, int height, const std::string& more = "")
{
    return R"(, "hwrev": "0x0201", "array": [)" + std::to_string(width) + ", " +
           std::to_string(height) + R"(], "visible": [0, 0, )" + std::to_string(width) + ", " +
           std::to_string(height) + "]" + more;
}

class Product10 : public CameraTest {};

TEST_F(Product10, FirmwareBelow0x0200SendsThePlainFrame)
{
    open(camera_description(10, "0x0150", sensor(120, 40), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 3), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    // Width 100, corner (0, 0), height 3, bins 1, 100 ms, no flags; 32
    // bytes written and no reply read.
    EXPECT_EQ(requests(),
              std::vector<std::string>{"IOW ep:01 len:0020 : 00 05 00 64 00 00 00 03 00 "
                                       "00 01 01 00 00 00 64 00 00 00 00 00 00 00 00 "});
    EXPECT_TRUE(reads(0x81).empty());
    EXPECT_EQ(messages("INFO"), (std::vector<std::string>{
                                    "         Grab Height: 3",
                                    "           Top Flush: 0",
                                    "       Bottom Height: 0",
                                    "        Bottom Flush: 3",
                                    "          Left Width: 100",
                                    "         Left Offset: 0",
                                    "         Right Width: 0",
                                    "        Right Offset: 100",
                                }));
    EXPECT_EQ(record()->frame_bytes_left, 600);
    wait(1);
    EXPECT_EQ(grab(3, 100), pattern_image(0, 0, 100, 3));
    EXPECT_EQ(record()->frame_bytes_left, 0);
}

TEST_F(Product10, TheGeometryReplyIsLogged)
{
    open(camera_description(
        10, "0x0220", sensor(48, 30, R"(, "readout": {"sections": 2, "outputs": 2, "top_flush": 3,
                                         "bottom_flush": 1, "left_offset": 2, "right_offset": 5})"),
        serial));
    ASSERT_EQ(ZEBSetImageArea(h, 2, 4, 47, 29), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(requests(),
              std::vector<std::string>{"IOW ep:01 len:0040 : 00 05 00 2d 00 02 00 19 00 "
                                       "04 01 01 00 00 00 64 00 00 00 00 00 00 00 00 "});
    EXPECT_EQ(reads(0x81).size(), 1u);
    EXPECT_EQ(messages("INFO"), (std::vector<std::string>{
                                    "         Grab Height: 13",
                                    "           Top Flush: 3",
                                    "       Bottom Height: 12",
                                    "        Bottom Flush: 1",
                                    "          Left Width: 23",
                                    "         Left Offset: 2",
                                    "         Right Width: 22",
                                    "        Right Offset: 5",
                                }));
    EXPECT_EQ(record()->frame_bytes_left, 45 * 25 * 2);
}

// The exposure request's flags, from the frame type and the trigger chosen.
TEST_F(Product10, ExposureFlags)
{
    struct Case {
        int32_t frame_type;
        int32_t shutter;  // -1: none given
        const char* flags;
    } cases[] = {
        {ZEB_FRAME_TYPE_NORMAL, -1, "00"},
        {ZEB_FRAME_TYPE_DARK, -1, "01"},
        {ZEB_FRAME_TYPE_FLOOD, -1, "08"},
        {ZEB_FRAME_TYPE_RBI_FLUSH, -1, "09"},
        {ZEB_FRAME_TYPE_NORMAL, ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW, "02"},
        {ZEB_FRAME_TYPE_NORMAL, ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH, "04"},
        {ZEB_FRAME_TYPE_NORMAL, ZEB_SHUTTER_EXTERNAL_CONTROL, "24"},
        {ZEB_FRAME_TYPE_DARK, ZEB_SHUTTER_EXTERNAL_CONTROL | ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW,
         "23"},
    };
    open(camera_description(10, "0x0220", sensor(16, 8), serial));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_CLOSE), 0);
        ASSERT_EQ(ZEBSetFrameType(h, c.frame_type), 0);
        if (c.shutter >= 0) {
            ASSERT_EQ(ZEBControlShutter(h, c.shutter), 0);
        }
        log.clear();
        ASSERT_EQ(ZEBExposeFrame(h), 0);
        const auto sent = requests("00 05");
        ASSERT_EQ(sent.size(), 1u);
        // Byte 16, after "IOW ep:01 len:0040 : " and 16 bytes of three characters.
        EXPECT_EQ(sent[0].substr(21 + 16 * 3, 2), c.flags) << sent[0];
    }
}

struct Layout {
    int sections, outputs;
    int top_flush, bottom_flush;
    int left_offset, right_offset;
};

std::string readout(const Layout& l)
{
    return R"(, "readout": {"sections": )" + std::to_string(l.sections) + R"(, "outputs": )" +
           std::to_string(l.outputs) + R"(, "top_flush": )" + std::to_string(l.top_flush) +
           R"(, "bottom_flush": )" + std::to_string(l.bottom_flush) + R"(, "left_offset": )" +
           std::to_string(l.left_offset) + R"(, "right_offset": )" +
           std::to_string(l.right_offset) + "}";
}

// Whole images, pixel for pixel, for every readout layout: one or two
// sections, one or two outputs, flushes and output offsets, with the whole
// sensor, binned sub-frames and odd sizes.
TEST_F(Product10, EveryReadoutLayoutDeliversTheTrueImage)
{
    struct Area {
        int32_t ul_x, ul_y, columns, rows, hbin, vbin;
    } areas[] = {
        {0, 0, 48, 30, 1, 1},  // the whole sensor
        {5, 3, 13, 7, 2, 3},   // a binned sub-frame of odd size
        {1, 2, 21, 1, 1, 1},   // one row
        {40, 20, 1, 9, 1, 1},  // one column
        {0, 0, 16, 10, 3, 3},  // binned 3 x 3
    };
    int images = 0;
    for (int sections = 1; sections <= 2; ++sections)
        for (int outputs = 1; outputs <= 2; ++outputs)
            for (auto [top, bottom] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{0, 3}})
                for (auto [left, right] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{4, 0}}) {
                    const Layout l{sections, outputs, top, bottom, left, right};
                    open(camera_description(10, "0x0220", sensor(48, 30, readout(l)), serial));
                    for (const Area& a : areas) {
                        SCOPED_TRACE(readout(l) + " area " + std::to_string(a.ul_x) + "," +
                                     std::to_string(a.ul_y) + " " + std::to_string(a.columns) +
                                     "x" + std::to_string(a.rows) + " bin " +
                                     std::to_string(a.hbin) + "x" + std::to_string(a.vbin));
                        ASSERT_EQ(ZEBSetHBin(h, a.hbin), 0);
                        ASSERT_EQ(ZEBSetVBin(h, a.vbin), 0);
                        ASSERT_EQ(
                            ZEBSetImageArea(h, a.ul_x, a.ul_y, a.ul_x + a.columns, a.ul_y + a.rows),
                            0);
                        ASSERT_EQ(take(a.rows, a.columns),
                                  pattern_image(a.ul_x, a.ul_y, a.columns, a.rows, a.hbin, a.vbin));
                        ++images;
                    }
                }
    EXPECT_EQ(images, 2 * 2 * 3 * 3 * 5);
}

TEST_F(Product10, TdiRowsAreRoundedTo256PixelsAndReadOneRowAtATime)
{
    open(camera_description(10, "0x0220", sensor(1100, 8, R"(, "capabilities": "0x1")"), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 1000, 4), 0);
    ASSERT_EQ(ZEBSetTDI(h, 25, 0), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    const auto sent = requests("00 05");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(21, 12), "00 05 04 00 ") << "the request carries width 1024";
    EXPECT_EQ(record()->row_width, 1024);
    wait(1);
    EXPECT_EQ(grab(4, 1000), pattern_image(0, 0, 1000, 4));
    const auto image_reads = reads(0x82);
    EXPECT_EQ(image_reads.size(), 4u);
    for (const auto& r : image_reads)
        EXPECT_EQ(r.substr(0, 21), "IOR ep:82 len:0800 : ") << "each read is one row of 2048 bytes";
}

// The widest TDI row (65280 pixels, 130560 bytes) is more than the
// 130048-byte transfer buffer holds: it comes in reads that fit.
TEST_F(Product10, TdiReadsNeverExceedTheTransferBuffer)
{
    open(camera_description(10, "0x0220", sensor(65280, 4, R"(, "capabilities": "0x1")"), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 65280, 2), 0);
    ASSERT_EQ(ZEBSetTDI(h, 25, 0), 0);
    log.clear();
    EXPECT_EQ(take(2, 65280), pattern_image(0, 0, 65280, 2));
    std::vector<unsigned long> lengths;
    for (const auto& r : reads(0x82))
        lengths.push_back(std::stoul(r.substr(14, r.find(' ', 14) - 14), nullptr, 16));
    EXPECT_EQ(lengths, (std::vector<unsigned long>{130048, 130048, 1024}))
        << "two full buffers, then what the frame has left";
}

TEST_F(Product10, TdiReadsMustBeWholeMultiplesOf512Bytes)
{
    open(camera_description(10, "0x0220", sensor(200, 8, R"(, "capabilities": "0x1")"), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 4), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    // TDI turned on after the exposure: its rows are 200 bytes.
    ASSERT_EQ(ZEBSetTDI(h, 25, 0), 0);
    wait(1);
    log.clear();
    // Nothing is read, so the row is not there: an error, not a row of
    // zeros.
    std::vector<uint16_t> row(100, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_IO);
    EXPECT_EQ(row, std::vector<uint16_t>(100, 0));
    EXPECT_EQ(messages("WARN"),
              std::vector<std::string>{"TDI row download width must be multiple of 512 bytes!"});
    EXPECT_TRUE(log.has("FAIL", "Row 0 of the frame did not arrive."));
    EXPECT_TRUE(reads(0x82).empty());
}

// An exposure refused for an area wider than its request can carry leaves
// that width (rounded for TDI, at most the largest 32-bit number) as the row
// width: a TDI row of it is no multiple of 512 bytes either, and is worked
// out without overflowing.
TEST_F(Product10, TdiRowOfARefusedWideAreaIsNoMultipleOf512Bytes)
{
    open(camera_description(10, "0x0220", sensor(200, 8, R"(, "capabilities": "0x1")"), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 4), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    ASSERT_EQ(ZEBSetTDI(h, 25, 0), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 0x7FFFFFFF, 4), 0);
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_INVALID);
    EXPECT_EQ(record()->row_width, 0x7FFFFFFF);
    wait(1);
    log.clear();
    // Nothing is read: the row did not arrive, an error.
    std::vector<uint16_t> row(100, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_IO);
    EXPECT_EQ(row, std::vector<uint16_t>(100, 0));
    EXPECT_EQ(messages("WARN"),
              std::vector<std::string>{"TDI row download width must be multiple of 512 bytes!"});
    EXPECT_TRUE(log.has("FAIL", "Row 0 of the frame did not arrive."));
    EXPECT_TRUE(reads(0x82).empty());
}

// The open reads three replies and the exposure one: image reads are the
// fifth bulk-in request on.  A 100 x 1000 frame takes four reads; its second
// read holds rows 325 on.
std::string fault_on_second_image_read(const std::string& effect)
{
    return serial + R"(, "faults": [{"on": "bulk_in", "after": 5, )" + effect + "}]";
}

// A row whose data did not arrive is an error, never a row of zeros: the
// grab fails (-5, "Row %d of the frame did not arrive.") and the next grab
// asks for the same row again.  A fault that passes leaves the frame whole.
TEST_F(Product10, FaultsDuringTheDownload)
{
    struct Case {
        const char* what;
        std::string effect;
        std::string line;  // FAIL line of the fault
        int32_t failing;   // the row whose grab fails (-1: none)
        bool recovers;     // asked again, the row and the rest arrive
    } cases[] = {
        {"a short read the camera accepts", R"("deliver": 1000, "status": 0)",
         "Transfer did not complete...", -1, true},
        {"a short read that ends inside a sample", R"("deliver": 999, "status": 0)",
         "Transfer did not complete...", -1, true},
        {"a failing read", R"("fail": true)", "Read failed...", 325, true},
        {"a camera that stops answering", R"("mute": true, "count": 0)", "Read failed...", 325,
         false},
        {"a camera unplugged", R"("unplug": true)", "Read failed...", 325, false},
        {"a read that succeeds with nothing", R"("deliver": 0, "status": 0)",
         "Transfer did not complete...", 325, true},
        {"a camera whose reads go on succeeding with nothing",
         R"("deliver": 0, "status": 0, "count": 0)", "Transfer did not complete...", 325, false},
        {"an early 3-byte end of the frame", R"("end_stream": true)",
         "Transfer did not complete...", 325, false},
    };
    // Read through one output and through two: a row that arrived in part
    // has its samples at one end, or at both.
    const std::string readouts[] = {"", R"(, "readout": {"geometry": {
        "grab_height": 1000, "top_flush": 0, "bottom_height": 0, "bottom_flush": 0,
        "left_width": 50, "left_offset": 0, "right_width": 50, "right_offset": 0}})"};
    for (const std::string& readout : readouts)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what + std::string(readout.empty() ? "" : ", two outputs"));
            open(camera_description(10, "0x0220", sensor(100, 1000, readout),
                                    fault_on_second_image_read(c.effect)));
            ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
            ASSERT_EQ(ZEBExposeFrame(h), 0);
            const std::vector<uint16_t> want = pattern_image(0, 0, 100, 1000);
            std::vector<uint16_t> row(100);
            for (int32_t r = 0; r < 1000; ++r) {
                const int error = ZEBGrabRow(h, row.data(), 100);
                if (r == c.failing) {
                    EXPECT_EQ(error, ZEB_ERR_IO);
                    EXPECT_EQ(row, std::vector<uint16_t>(100, 0));
                    EXPECT_TRUE(log.has("FAIL", "Row 325 of the frame did not arrive."));
                    if (!c.recovers) {
                        EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_IO) << "asked again";
                        break;
                    }
                    // Into another row: what arrived of it before is kept
                    // by the library, not in the row it last handed in.
                    std::vector<uint16_t> again(100, 0xEEEE);
                    ASSERT_EQ(ZEBGrabRow(h, again.data(), 100), 0) << "asked again";
                    row = again;
                } else {
                    ASSERT_EQ(error, 0) << "row " << r;
                }
                ASSERT_EQ(row, std::vector<uint16_t>(want.begin() + r * 100,
                                                     want.begin() + (r + 1) * 100))
                    << "row " << r;
            }
            EXPECT_TRUE(log.has("FAIL", c.line)) << c.line;
        }
    // After the early end (the last case) nothing more is read: the frame is
    // over.
    EXPECT_EQ(record()->frame_bytes_left, 0);
    EXPECT_EQ(reads(0x82).size(), 2u);
}

// A read that fails in the middle of a frame read through two sections:
// the top row being received is asked again into another row, the bottom
// section's rows that came before the failure stay with the library until
// their turn, and the frame comes whole.
TEST_F(Product10, AFailedReadInATwoSectionFrameLosesNothing)
{
    for (const std::string readout :
         {R"(, "readout": {"sections": 2, "outputs": 2, "top_flush": 2, "right_offset": 1})",
          R"(, "readout": {"sections": 2, "outputs": 1, "bottom_flush": 3})"}) {
        SCOPED_TRACE(readout);
        open(camera_description(10, "0x0220", sensor(100, 1000, readout),
                                fault_on_second_image_read(R"("fail": true)")));
        ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
        ASSERT_EQ(ZEBExposeFrame(h), 0);
        const std::vector<uint16_t> want = pattern_image(0, 0, 100, 1000);
        int failures = 0;
        for (int32_t r = 0; r < 1000; ++r) {
            std::vector<uint16_t> row(100, 0xEEEE);
            const int error = ZEBGrabRow(h, row.data(), 100);
            if (error) {
                ++failures;
                EXPECT_EQ(error, ZEB_ERR_IO) << "row " << r;
                EXPECT_EQ(row, std::vector<uint16_t>(100, 0));
                std::vector<uint16_t> again(100, 0xEEEE);
                ASSERT_EQ(ZEBGrabRow(h, again.data(), 100), 0) << "row " << r << " asked again";
                row = again;
            }
            ASSERT_EQ(row,
                      std::vector<uint16_t>(want.begin() + r * 100, want.begin() + (r + 1) * 100))
                << "row " << r;
        }
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(log.has("FAIL", "Read failed..."));
    }
}

// An exposure whose reply fails is an error: the row state set before the
// request stays, and the geometry and download of the last frame are not
// touched.
TEST_F(Product10, AnExposureWhoseExchangeFailsIsAnError)
{
    auto first_exposure = [this] {
        ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 10), 0);
        ASSERT_EQ(ZEBExposeFrame(h), 0);
    };
    open(camera_description(10, "0x0220", sensor(100, 40), serial));
    first_exposure();
    // The second exposure's reply fails.
    open(camera_description(10, "0x0220", sensor(100, 40),
                            serial + R"(, "faults": [{"on": "bulk_in", "after": )" +
                                std::to_string(transfers("bulk_in")) + R"(, "fail": true}])"));
    first_exposure();
    const camdata before = *record();
    ASSERT_EQ(ZEBSetImageArea(h, 2, 3, 52, 8), 0);
    log.clear();
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", std::string("Communication error: -5 [") + zeb_strerror(-5) + "]"));
    EXPECT_TRUE(messages("INFO").empty()) << "no geometry is logged";
    EXPECT_EQ(record()->row_width, 50);
    EXPECT_EQ(record()->rows_left, 5);
    EXPECT_EQ(record()->rows_done, 0);
    auto geometry = [](const camdata* c) {
        return std::vector<int32_t>{c->grab_height,  c->top_flush,   c->bottom_height,
                                    c->bottom_flush, c->left_width,  c->left_offset,
                                    c->right_width,  c->right_offset};
    };
    EXPECT_EQ(geometry(record()), geometry(&before)) << "the last frame's geometry";
    EXPECT_EQ(record()->frame_bytes_left, before.frame_bytes_left);
    EXPECT_EQ(record()->frame_arrived, before.frame_arrived);
}

// After an exposure whose reply failed the camera may be reading out the
// new image while the library still holds the last frame's download: a grab
// then reads what the camera sends.  An image of no rows sends nothing, and
// the grab is an error, not a row.
TEST_F(Product10, AGrabAfterAFailedExposureOfNoRowsIsAnError)
{
    open(camera_description(10, "0x0220", sensor(100, 40), serial));
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 10), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    open(camera_description(10, "0x0220", sensor(100, 40),
                            serial + R"(, "faults": [{"on": "bulk_in", "after": )" +
                                std::to_string(transfers("bulk_in")) + R"(, "fail": true}])"));
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 10), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 0), 0);
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_IO);
    wait(1);
    log.clear();
    std::vector<uint16_t> row(100, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_IO);
    EXPECT_EQ(row, std::vector<uint16_t>(100, 0));
    EXPECT_TRUE(log.has("FAIL", "Row 0 of the frame did not arrive."));
    EXPECT_EQ(reads(0x82).size(), 1u) << "one read, which brought nothing";
}

// A camera reads out no frame larger than its memory: it sends nothing of
// one, and the download fails; the next frame that fits comes whole.
TEST_F(Product10, AFrameBeyondTheCamerasMemoryIsNeverSent)
{
    open(camera_description(10, "0x0220", sensor(100, 40, R"(, "largest_frame": 4000)"), serial));
    ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 30), 0);  // 6000 bytes
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    wait(1);
    std::vector<uint16_t> row(100, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("FAIL", "Row 0 of the frame did not arrive."));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 20), 0);  // 4000 bytes: they fit
    EXPECT_EQ(take(20, 100), pattern_image(0, 0, 100, 20));
}

// A frame is not held whole: through one section, its first line and the
// line being received, in a buffer kept while frames do not grow.
TEST_F(Product10, TheFrameBufferIsKeptWhileFramesDoNotGrow)
{
    open(camera_description(10, "0x0220", sensor(200, 40), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 10), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    const uint8_t* first = record()->frame_buffer;
    EXPECT_EQ(record()->frame_buffer_size, 400);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 50, 10), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(record()->frame_buffer, first);
    EXPECT_EQ(record()->frame_buffer_size, 400);
    EXPECT_EQ(record()->frame_bytes_left, 1000);
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 200, 20), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(record()->frame_buffer_size, 800);
    wait(1);
    EXPECT_EQ(grab(20, 200), pattern_image(0, 0, 200, 20));

    // Read through two sections: two lines and the bottom section's rows.
    open(camera_description(10, "0x0220", sensor(200, 40, R"(, "readout": {"sections": 2})"),
                            serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 10), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(record()->frame_buffer_size, (2 + 5) * 200);
    wait(1);
    EXPECT_EQ(grab(10, 100), pattern_image(0, 0, 100, 10));
}

// 16-bit fields describe frames up to 34 GB: such a frame is refused as one
// that cannot be allocated, and so is one that cannot be.
TEST_F(Product10, AFrameThatCannotBeHeldIsRefused)
{
    open(camera_description(10, "0x0220", sensor(100, 40, R"(, "readout": {"geometry": {
        "grab_height": 65535, "top_flush": 0, "bottom_height": 65535, "bottom_flush": 0,
        "left_width": 65535, "left_offset": 0, "right_width": 65535, "right_offset": 0}})"),
                            serial));
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_NO_MEMORY);
    EXPECT_TRUE(log.has("FAIL", "Frame of 34358689800 bytes is too large."));
    EXPECT_EQ(record()->frame_buffer, nullptr);
    EXPECT_EQ(record()->frame_buffer_size, 0);
    std::vector<uint16_t> row(100);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_NO_MEMORY);

    open(camera_description(10, "0x0220", sensor(100, 40), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 10), 0);
    zeb_mem_test_fail_after(0);
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_NO_MEMORY);
    zeb_mem_test_fail_after(-1);
    EXPECT_EQ(record()->frame_buffer_size, 0);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 100), ZEB_ERR_NO_MEMORY);
    EXPECT_EQ(take(10, 100), pattern_image(0, 0, 100, 10)) << "the next exposure works";
}

// An image its 16-bit fields cannot carry is refused before anything is
// sent, as one of no width is.
TEST_F(Product10, AnImageTheRequestCannotDescribeIsRefused)
{
    open(camera_description(10, "0x0220", sensor(100, 40), serial));
    const int32_t areas[][4] = {
        {0, 0, 0, 10}, {5, 0, 4, 10}, {0, 0, 65536, 10}, {0, 10, 100, 9}, {0, 0, 100, 65536}};
    for (const auto& a : areas) {
        ASSERT_EQ(ZEBSetImageArea(h, a[0], a[1], a[2], a[3]), 0);
        log.clear();
        EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_INVALID) << a[2] << " " << a[3];
        EXPECT_TRUE(requests().empty());
    }
}

// Whatever geometry a camera reports, rows hold what the camera sent of
// them, cut at the caller's width, and zeros beyond its line; rows beyond
// the frame come back too.
TEST_F(Product10, RowsFollowWhateverGeometryTheCameraReports)
{
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        zeb_frame_geometry g = {};
        g.grab_height = uint16_t(random() % 5);
        g.bottom_height = uint16_t(random() % 5);
        g.left_width = uint16_t(random() % 7);
        g.right_width = uint16_t(random() % 7);
        g.top_flush = uint16_t(random() % 4);
        g.bottom_flush = uint16_t(random() % 4);
        g.left_offset = uint16_t(random() % 9);
        g.right_offset = uint16_t(random() % 9);
        const std::string geometry =
            R"(, "readout": {"geometry": {"grab_height": )" + std::to_string(g.grab_height) +
            R"(, "top_flush": )" + std::to_string(g.top_flush) + R"(, "bottom_height": )" +
            std::to_string(g.bottom_height) + R"(, "bottom_flush": )" +
            std::to_string(g.bottom_flush) + R"(, "left_width": )" + std::to_string(g.left_width) +
            R"(, "left_offset": )" + std::to_string(g.left_offset) + R"(, "right_width": )" +
            std::to_string(g.right_width) + R"(, "right_offset": )" +
            std::to_string(g.right_offset) + "}}";
        SCOPED_TRACE(geometry);
        open(camera_description(10, "0x0220", sensor(40, 40, geometry), serial));
        const int width = 1 + int(random() % 8), height = 1 + int(random() % 6);
        ASSERT_EQ(ZEBSetImageArea(h, 3, 2, 3 + width, 2 + height), 0);
        const int s = g.left_width + g.right_width, lines = g.grab_height + g.bottom_height;
        const std::vector<uint16_t> sent = pattern_image(3, 2, s, lines);
        const std::vector<uint16_t> rows = take(lines + 2, width);
        for (int r = 0; r < lines; ++r)
            for (int c = 0; c < width; ++c)
                ASSERT_EQ(rows[size_t(r * width + c)], c < s ? sent[size_t(r * s + c)] : 0)
                    << "row " << r << " column " << c;
        // The two rows beyond the frame: its first line's samples rebuilt.
        const std::vector<uint16_t> first = first_line_rebuilt(g, sim::readout_stream(g, sent));
        for (int r = lines; r < lines + 2; ++r)
            for (int c = 0; c < width; ++c)
                ASSERT_EQ(rows[size_t(r * width + c)], c < s ? first[size_t(c)] : 0)
                    << "row " << r << " beyond the frame, column " << c;
    }
}

TEST_F(Product10, RowsBeyondTheFrameRepeatItsFirstLine)
{
    open(camera_description(10, "0x0220", sensor(30, 10), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 30, 10), 0);
    const std::vector<uint16_t> rows = take(12, 30);
    const std::vector<uint16_t> first(rows.begin(), rows.begin() + 30);
    EXPECT_EQ(std::vector<uint16_t>(rows.begin() + 300, rows.begin() + 330), first);
    EXPECT_EQ(std::vector<uint16_t>(rows.begin() + 330, rows.end()), first);
}

TEST_F(Product10, ARowWiderThanTheImageIsCut)
{
    open(camera_description(10, "0x0220", sensor(1100, 4), serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 1000, 2), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    wait(1);
    log.clear();
    std::vector<uint16_t> row(2000, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 2000), 0);
    EXPECT_EQ(messages("FAIL"),
              (std::vector<std::string>{"Requested row too wide, truncating.",
                                        "  Requested width: 2000", "  Set width: 1000"}));
    const std::vector<uint16_t> want = pattern_image(0, 0, 1000, 1);
    EXPECT_EQ(std::vector<uint16_t>(row.begin(), row.begin() + 1000), want);
    EXPECT_EQ(std::vector<uint16_t>(row.begin() + 1000, row.end()),
              std::vector<uint16_t>(1000, 0xEEEE))
        << "nothing beyond the image's width is written";
}

TEST_F(Product10, StatusOverTheExposure)
{
    open(camera_description(10, "0x0220", sensor(40, 10, R"(, "readout": {"seconds": 1.5})"),
                            serial));
    ASSERT_EQ(ZEBSetExposureTime(h, 2000), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    struct Step {
        double wait;
        int32_t remaining;
        uint32_t status;
    } steps[] = {
        {0, 2000, ZEB_CAMERA_STATUS_EXPOSING},
        {1.25, 750, ZEB_CAMERA_STATUS_EXPOSING},
        {0.75, 0, ZEB_CAMERA_STATUS_READING_CCD},
        {1.5, 0, ZEB_CAMERA_STATUS_IDLE | ZEB_CAMERA_DATA_READY},
    };
    for (const auto& s : steps) {
        wait(s.wait);
        int32_t remaining = -1;
        uint32_t status = 0;
        EXPECT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
        EXPECT_EQ(ZEBGetDeviceStatus(h, &status), 0);
        EXPECT_EQ(remaining, s.remaining);
        EXPECT_EQ(status, s.status);
    }
    EXPECT_EQ(grab(10, 40), pattern_image(0, 0, 40, 10));
    uint32_t status = 5;
    EXPECT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_IDLE) << "downloaded";
    EXPECT_EQ(requests("00 0c").size(), 5u);
}

TEST_F(Product10, TriggeredAndEndedExposures)
{
    open(camera_description(10, "0x0120", sensor(40, 10), serial));
    ASSERT_EQ(ZEBSetExposureTime(h, 5000), 0);
    ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_EXTERNAL_TRIGGER_HIGH), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    uint32_t status = 0;
    int32_t remaining = 0;
    wait(10);
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_WAITING_FOR_TRIGGER);
    log.clear();
    EXPECT_EQ(ZEBTriggerExposure(h), 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:01 len:0004 : 00 15 00 02 "});
    wait(1);
    ASSERT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
    EXPECT_EQ(remaining, 4000);
    log.clear();
    EXPECT_EQ(ZEBEndExposure(h), 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:01 len:0004 : 00 15 00 01 "});
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_CAMERA_DATA_READY);

    // Older firmware knows neither.
    open(camera_description(10, "0x011F", sensor(40, 10), serial));
    EXPECT_EQ(ZEBEndExposure(h), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBTriggerExposure(h), ZEB_ERR_INVALID);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Product10, Firmware0x0100ReportsNoStatusWord)
{
    open(camera_description(10, "0x0100", sensor(40, 10)));  // no serial: stays 0x0100
    uint32_t status = 0;
    EXPECT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_UNKNOWN);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Product10, CancelEndsTheExposureAndTdi)
{
    open(camera_description(10, "0x0220", sensor(40, 10, R"(, "capabilities": "0x1")"), serial));
    ASSERT_EQ(ZEBSetTDI(h, 9, 0), 0);
    ASSERT_EQ(ZEBSetExposureTime(h, 5000), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    log.clear();
    EXPECT_EQ(ZEBCancelExposure(h), 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:01 len:0002 : 00 07 "});
    EXPECT_EQ(record()->tdi_rate, 0);
    uint32_t status = 5;
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_IDLE);
}

TEST_F(Product10, FlushingIsTheCamerasOwnBusiness)
{
    open(camera_description(10, "0x0220", sensor(40, 10), serial));
    EXPECT_EQ(ZEBFlushRow(h, 10, 3), 0);
    EXPECT_EQ(ZEBFlushRow(h, 0, 1), 0);
    EXPECT_EQ(ZEBFlushRow(h, -1, 1), ZEB_ERR_INVALID);
    EXPECT_TRUE(requests().empty());
}

const std::string video_camera = sensor(30, 6, R"(, "capabilities": "0x00010000")");

// A video frame in which one read fails is an error, and the frames after
// it are whole: the failed frame's remaining rows are still taken off the
// line, so the next frame starts at its own beginning.
TEST_F(Product10, AVideoFrameWithAFailedReadLeavesTheNextFramesWhole)
{
    open(camera_description(10, "0x0220", sensor(100, 1000, R"(, "capabilities": "0x00010000")"),
                            fault_on_second_image_read(R"("fail": true)")));
    ASSERT_EQ(ZEBSetExposureTime(h, 50), 0);
    ASSERT_EQ(ZEBStartVideoMode(h), 0);
    std::vector<uint16_t> frame(100 * 1000);
    wait(0.05);
    EXPECT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2)), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("FAIL", "Row 325 of the frame did not arrive."));
    for (int i = 0; i < 2; ++i) {
        wait(0.05);
        ASSERT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2)), 0);
        EXPECT_EQ(frame, pattern_image(0, 0, 100, 1000)) << "frame " << i + 1;
    }
}

TEST_F(Product10, VideoStreamsFrameAfterFrame)
{
    open(camera_description(10, "0x0220", video_camera, serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 30, 6), 0);
    ASSERT_EQ(ZEBSetExposureTime(h, 50), 0);
    ASSERT_EQ(ZEBStartVideoMode(h), 0);
    EXPECT_EQ(record()->video_state, 2);
    const auto sent = requests("00 05");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(21 + 16 * 3, 2), "10") << "the video flag";

    std::vector<uint16_t> frame(30 * 6, 0xEEEE);
    log.clear();
    EXPECT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2 - 1)), ZEB_ERR_NO_MEMORY);
    EXPECT_TRUE(log.has("FAIL", "Buffer not large enough to receive frame."));
    EXPECT_TRUE(reads(0x82).empty()) << "nothing grabbed";
    EXPECT_EQ(frame, std::vector<uint16_t>(30 * 6, 0xEEEE));

    for (int i = 0; i < 3; ++i) {
        wait(0.05);
        log.clear();
        ASSERT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2)), 0);
        EXPECT_TRUE(log.has("INFO", "Grab Video Frame."));
        EXPECT_EQ(frame, pattern_image(0, 0, 30, 6)) << "frame " << i;
    }
    EXPECT_EQ(sim::quantity("zebcam0.exposures"), 1.0) << "one request, many frames";

    log.clear();
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("FAIL", "Video mode has started."));
    EXPECT_TRUE(requests().empty());

    EXPECT_EQ(ZEBStartVideoMode(h), 0);
    EXPECT_TRUE(log.has("WARN", "Video mode already started, restarting..."));
    EXPECT_EQ(requests().size(), 2u) << "a cancel, then the exposure";

    log.clear();
    EXPECT_EQ(ZEBStopVideoMode(h), 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:01 len:0002 : 00 07 "});
    EXPECT_EQ(record()->video_state, 0);
    EXPECT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2)), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("FAIL", "Video mode not started."));
    log.clear();
    EXPECT_EQ(ZEBStopVideoMode(h), 0);
    EXPECT_TRUE(log.has("WARN", "Video mode not started."));
    EXPECT_EQ(requests().size(), 1u) << "the cancel is sent all the same";
}

// An image area changed, while video streams, to one without columns has no
// pixels to fill rows with: its frame is refused, as an exposure of that
// area is, instead of being grabbed row by row (any number of rows: an empty
// row needs no room in the caller's buffer).
TEST_F(Product10, VideoFrameOfAnAreaWithoutColumnsIsRefused)
{
    open(camera_description(10, "0x0220", video_camera, serial));
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 30, 6), 0);
    ASSERT_EQ(ZEBSetExposureTime(h, 50), 0);
    ASSERT_EQ(ZEBStartVideoMode(h), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 10, 0, 10, 10000), 0);
    std::vector<uint16_t> frame(30 * 6, 0xEEEE);
    log.clear();
    EXPECT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2)), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("FAIL", "Image area has no columns."));
    EXPECT_TRUE(reads(0x82).empty()) << "nothing grabbed";
    EXPECT_EQ(frame, std::vector<uint16_t>(30 * 6, 0xEEEE));
    // The stream's own area again: its frames come as before.
    ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 30, 6), 0);
    wait(0.05);
    EXPECT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2)), 0);
    EXPECT_EQ(frame, pattern_image(0, 0, 30, 6));
}

// A start that fails leaves the camera as it was: the next single exposure
// is an exposure (no video flag), and so is the one after it.
TEST_F(Product10, AFailedVideoStartLeavesVideoOff)
{
    struct Case {
        const char* what;
        bool empty_area;   // refused before anything is sent
        bool reply_fails;  // the exposure request goes out, its reply fails
        int error;
        std::vector<std::string> sent;  // the requests' first two bytes
    } cases[] = {
        {"an empty image area", true, false, ZEB_ERR_INVALID, {}},
        {"an exposure request whose reply fails", false, true, ZEB_ERR_IO, {"00 05", "00 07"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(camera_description(10, "0x0220", video_camera, serial));
        if (c.reply_fails)
            open(camera_description(10, "0x0220", video_camera,
                                    serial + R"(, "faults": [{"on": "bulk_in", "after": )" +
                                        std::to_string(transfers("bulk_in")) +
                                        R"(, "fail": true}])"));
        ASSERT_EQ(ZEBSetImageArea(h, 0, 0, c.empty_area ? 0 : 30, 6), 0);
        log.clear();
        EXPECT_EQ(ZEBStartVideoMode(h), c.error);
        std::vector<std::string> sent;
        for (const std::string& r : requests())
            sent.push_back(r.substr(21, 5));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(record()->video_state, 0);

        ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 30, 6), 0);
        for (int i = 0; i < 2; ++i) {
            log.clear();
            EXPECT_EQ(ZEBExposeFrame(h), 0) << "exposure " << i;
            const auto exposure = requests("00 05");
            ASSERT_EQ(exposure.size(), 1u) << "exposure " << i;
            EXPECT_EQ(exposure[0].substr(21 + 16 * 3, 2), "00") << "no video flag";
            EXPECT_FALSE(log.contains("Video mode has started."));
        }
        EXPECT_EQ(record()->video_state, 0);
    }
}

TEST_F(Product10, VideoNeedsTheCapability)
{
    for (int product : {10, 2}) {
        open(camera_description(product, "0x0220", sensor(30, 6), serial));
        std::vector<uint16_t> frame(30 * 6);
        EXPECT_EQ(ZEBStartVideoMode(h), ZEB_ERR_INVALID);
        EXPECT_EQ(ZEBStopVideoMode(h), ZEB_ERR_INVALID);
        EXPECT_EQ(ZEBGrabVideoFrame(h, frame.data(), int32_t(frame.size() * 2)), ZEB_ERR_INVALID);
        EXPECT_EQ(messages("FAIL"), std::vector<std::string>(3, "Video mode not supported."));
        EXPECT_TRUE(requests().empty());
    }
}

}  // namespace
