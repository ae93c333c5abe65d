// The parallel-port camera protocol through the public API, on both routes:
// identification, exposure settings and their words, status, rows with
// their overscan and end word, temperature, shutter, I/O port, and what the
// camera frame answers itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_driver.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"
#include "parport/parport_session.h"
#include "sim/sim.h"
#include "sim/sky/sky.h"
#include "support/device_interceptor.h"

namespace {

constexpr zeb_domain parallel_camera_domain = ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA;

class ParportCamera : public ParportSession {
protected:
    // The messages of the expose sequence, in order.
    std::vector<std::string> expose_lines() const
    {
        std::vector<std::string> out;
        for (const std::string& m : log.messages("INFO"))
            for (const char* start : {"Setting ", "Sixteen", "Eight", "Flushing", "Exposing"})
                if (m.rfind(start, 0) == 0)
                    out.push_back(m);
        return out;
    }
    camdata* cam(zeb_handle h) const { return zeb_camera_data(h); }
    // The link's time-outs: read, write, direction.
    const int32_t* timeouts(zeb_handle h) const { return zeb_dev(h)->io_data->parport_timeouts; }
};
ZEB_ON_BOTH_ROUTES(ParportCamera);

TEST_P(ParportCamera, OpenAsksWhoTheCameraIsAndSetsTheDefaults)
{
    simulate(parallel_camera(R"("model_id": 1, "hwrev": 2, "fwrev": 3, "serno": 4660)"));
    log.clear();
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", parallel_camera_domain), 0);
    // Echo, hardware revision, model id, serial number high and low, firmware.
    EXPECT_EQ(written_words(),
              (std::vector<uint16_t>{0x8100, 0x8106, 0x8101, 0x8103, 0x8104, 0x8102}));
    for (const char* line : {"     Name: KAF-0260C0-2", "    Array: (   0,   0),( 534, 520)",
                             "  Visible: (  12,   4),( 524, 516)"})
        EXPECT_TRUE(log.has("INFO", line)) << line;
    EXPECT_TRUE(log.messages("WARN").empty());

    char model[32] = {};
    EXPECT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "KAF-0260C0-2");
    int32_t rev = 0;
    EXPECT_EQ(ZEBGetHWRevision(h, &rev), 0);
    EXPECT_EQ(rev, 2);
    EXPECT_EQ(ZEBGetFWRevision(h, &rev), 0);
    EXPECT_EQ(rev, 3);
    zeb_device_info info = {};
    info.size = sizeof info;
    ASSERT_EQ(ZEBGetDeviceInfo(h, &info), 0);
    EXPECT_EQ(info.serial_number, 4660);
    EXPECT_EQ(info.product_id, 0) << "no USB product";
    int32_t a[4] = {};
    ASSERT_EQ(ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]), 0);
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{0, 0, 534, 520}));
    ASSERT_EQ(ZEBGetVisibleArea(h, &a[0], &a[1], &a[2], &a[3]), 0);
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{12, 4, 524, 516}));
    double pw = 0, ph = 0;
    ASSERT_EQ(ZEBGetPixelSize(h, &pw, &ph), 0);
    EXPECT_EQ(pw, 20.0);
    EXPECT_EQ(ph, 20.0);

    const camdata* c = cam(h);
    EXPECT_EQ(timeouts(h)[0], 1000);
    EXPECT_EQ(timeouts(h)[1], 1000);
    EXPECT_EQ(timeouts(h)[2], 1000);
    EXPECT_EQ(c->bias_correction, 1);
    EXPECT_EQ(c->bias_level, 200);
    EXPECT_EQ(c->image_area.ul_x, 12);
    EXPECT_EQ(c->image_area.lr_y, 516);
    EXPECT_EQ(c->hbin, 1);
    EXPECT_EQ(c->vflushbin, 4);
    EXPECT_EQ(c->hflushbin, 4);
    EXPECT_EQ(c->exposure, 100);
    EXPECT_EQ(c->bit_depth, ZEB_BIT_DEPTH_16);
    EXPECT_EQ(c->row_width, 512);
    EXPECT_EQ(c->rows_left, 1);
}

TEST_P(ParportCamera, TemperatureCalibrationFollowsTheHardwareRevision)
{
    const struct {
        int hwrev;
        double slope, intercept;
        bool known;
    } cases[] = {
        {1, 0.4972650422675286, -61.613, true},
        {2, 0.32444959443800697, -52.5681, true},
        {3, 0, 0, false},
    };
    for (const auto& c : cases) {
        simulate(parallel_camera(R"("hwrev": )" + std::to_string(c.hwrev) + R"(, "ambient": 20)"));
        log.clear();
        zeb_handle h = -1;
        ASSERT_EQ(ZEBOpen(&h, "ccdpar0", parallel_camera_domain), 0);
        EXPECT_EQ(cam(h)->temp_slope, c.slope) << c.hwrev;
        EXPECT_EQ(cam(h)->temp_intercept, c.intercept) << c.hwrev;
        EXPECT_EQ(log.has("WARN", "Could not set temperature parameters."), !c.known) << c.hwrev;
        // Without a calibration the camera refuses a set point.
        uint32_t capabilities = 0;
        EXPECT_EQ(ZEBGetCapabilities(h, &capabilities), 0);
        EXPECT_EQ(capabilities, c.known ? ZEB_EXT_SUPPORTS_SET_POINT : 0u) << c.hwrev;
        double t = -1;
        ASSERT_EQ(ZEBGetTemperature(h, &t), 0);
        if (c.known)
            EXPECT_NEAR(t, 20.0, c.slope / 2 + 1e-9) << c.hwrev;
        else
            EXPECT_EQ(t, 0.0);
        EXPECT_EQ(ZEBClose(h), 0);
    }
}

TEST_P(ParportCamera, AFailedEchoOrAnUnknownModelEndsTheOpen)
{
    simulate(parallel_camera(
        "", R"("faults": [{"on": "reply", "request": "0x8100", "word": "0x8101"}])"));
    note_allocations();
    log.clear();
    zeb_handle h = -1;
    EXPECT_EQ(ZEBOpen(&h, "ccdpar0", parallel_camera_domain), ZEB_ERR_IO);
    EXPECT_EQ(log.messages("FAIL"), std::vector<std::string>{"Echo back from camera failed."});
    EXPECT_EQ(written_words(), std::vector<uint16_t>{0x8100});
    expect_nothing_left();

    for (const char* id : {"20", "0"}) {
        simulate(parallel_camera(std::string(R"("model_id": )") + id));
        log.clear();
        EXPECT_EQ(ZEBOpen(&h, "ccdpar0", parallel_camera_domain), ZEB_ERR_NO_DEVICE) << id;
        // Only the open's own report: the driver says nothing.
        EXPECT_EQ(log.messages("WARN"),
                  std::vector<std::string>{"open() error -19 [No such device]"})
            << id;
        EXPECT_TRUE(log.messages("FAIL").empty()) << id;
        expect_nothing_left();
    }
}

TEST_P(ParportCamera, ExposureTimesTakeOneOfThreeTimeBases)
{
    const zeb_handle h = open_camera(parallel_camera());
    const struct {
        int32_t ms;
        int32_t timebase, ticks;
        int32_t remaining;  // what the status says at the start
    } cases[] = {
        {15000, 1, 1831, 14999},           // 1831 x 8.192 ms
        {15001, 122, 15, 14991},           // 15 x 999.424 ms
        {2000000, 122, 2000, 1998848},     // 2000 x 999.424 ms
        {2000001, 1220, 200, 1998848},     // 200 x 9994.24 ms
        {20479999, 1220, 2047, 20458209},  // the most ticks there are
        {100, 1, 12, 98},                  // the exposure a camera opens with
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ZEBSetExposureTime(h, c.ms), 0) << c.ms;
        EXPECT_EQ(cam(h)->exposure, c.ms);
        EXPECT_EQ(cam(h)->exp_timebase, c.timebase) << c.ms;
        EXPECT_EQ(cam(h)->exp_ticks, c.ticks) << c.ms;
        log.clear();
        ASSERT_EQ(ZEBExposeFrame(h), 0);
        const std::vector<uint16_t> words = written_words();
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[6], 0x6000 | c.timebase) << c.ms;
        EXPECT_EQ(words.back(), 0xA800 | c.ticks) << c.ms;
        int32_t remaining = -1;
        ASSERT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
        EXPECT_EQ(remaining, c.remaining) << c.ms;
    }
    // Ticks beyond 11 bits would be cut short by the camera: refused, and
    // the exposure stays as it was.
    for (int32_t ms : {20480000, -1, 2147483647}) {
        EXPECT_EQ(ZEBSetExposureTime(h, ms), ZEB_ERR_INVALID) << ms;
        EXPECT_EQ(cam(h)->exposure, 100);
        EXPECT_EQ(cam(h)->exp_ticks, 12);
    }
}

// What open sets is what an exposure sends: 100 ms are 12 ticks of time
// base 1.  Time base 0 would only move the shutter, and the frame would hold
// nothing but the pedestal.
TEST_P(ParportCamera, AnExposureWithTheOpenDefaultsIsExposed)
{
    const zeb_handle h = open_camera(parallel_camera());
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    const std::vector<uint16_t> words = written_words();
    ASSERT_EQ(words.size(), 9u);
    EXPECT_EQ(words[6], 0x6001) << "time base 1";
    EXPECT_EQ(words.back(), 0xA80C) << "12 ticks, the shutter open";
    int32_t remaining = -1;
    ASSERT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
    EXPECT_EQ(remaining, 98) << "the camera is exposing";
    sim::advance_time(0.1);
    ASSERT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
    EXPECT_EQ(remaining, 0);
}

TEST_P(ParportCamera, StatusCountsTheTicksStillToGo)
{
    const zeb_handle h = open_camera(parallel_camera());
    ASSERT_EQ(ZEBSetExposureTime(h, 15001), 0);  // 15 ticks of 122 x 8.192 ms
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    sim::advance_time(5 * 122 * 0.008192);
    log.clear();
    int32_t remaining = -1;
    ASSERT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
    EXPECT_EQ(remaining, 9994) << "10 ticks";
    EXPECT_EQ(written_words(), std::vector<uint16_t>{0xA800});
    if (driver_route()) {
        EXPECT_TRUE(log.has("INFO", " Read: 02 [a0 0a]"));
    }
    sim::advance_time(10 * 122 * 0.008192);
    ASSERT_EQ(ZEBGetExposureStatus(h, &remaining), 0);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(ZEBGetExposureStatus(h, nullptr), ZEB_ERR_INVALID);

    // A reply that is no status.
    ASSERT_EQ(ZEBClose(h), 0);
    const zeb_handle g = open_camera(parallel_camera(
        "", R"("faults": [{"on": "reply", "request": "0xA800", "word": "0x500A"}])"));
    remaining = -1;
    EXPECT_EQ(ZEBGetExposureStatus(g, &remaining), ZEB_ERR_IO);
    EXPECT_EQ(remaining, -1);
    EXPECT_EQ(log.messages("FAIL"),
              std::vector<std::string>{"(exposurestatus) echo back from camera failed."});
}

TEST_P(ParportCamera, ExposeSendsEverySettingWithItsLine)
{
    const zeb_handle h = open_camera(parallel_camera());
    ASSERT_EQ(ZEBSetExposureTime(h, 1000), 0);  // 122 ticks
    ASSERT_EQ(ZEBSetNFlushes(h, 2), 0);
    ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_EXTERNAL_TRIGGER_LOW), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(expose_lines(),
              (std::vector<std::string>{
                  "Setting X Row Offset.", "Setting X Row Width to 603.", "Setting X Flush Bin.",
                  "Setting Y Flush Bin.", "Setting X Bin.", "Setting Y Bin.",
                  "Setting Exposure Duration.", "Sixteen Bit.", "Flushing array.", "Exposing."}));
    EXPECT_EQ(written_words(),
              (std::vector<uint16_t>{0x000C, 0x125B, 0x2004, 0x3004, 0x4001, 0x5001, 0x6001, 0x901F,
                                     0xC208, 0xC208, 0xA87A}));
    const camdata* c = cam(h);
    EXPECT_EQ(c->row_width, 512);
    EXPECT_EQ(c->rows_left, 512);
    EXPECT_EQ(c->flush_before, 4);
    EXPECT_EQ(c->flush_after, 4);  // 520 - 512 - 4
    EXPECT_EQ(sim::quantity("ccdpar0.shutter"), 1.0) << "a light frame opens the shutter";

    // A dark frame, binned, from a sub-area, without trigger or flushes.
    ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_CLOSE), 0);
    ASSERT_EQ(ZEBSetNFlushes(h, 0), 0);
    ASSERT_EQ(ZEBSetFrameType(h, ZEB_FRAME_TYPE_DARK), 0);
    ASSERT_EQ(ZEBSetHBin(h, 2), 0);
    ASSERT_EQ(ZEBSetVBin(h, 3), 0);
    ASSERT_EQ(ZEBSetImageArea(h, 100, 40, 300, 140), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(written_words(), (std::vector<uint16_t>{0x0064, 0x125B, 0x2004, 0x3004, 0x4002,
                                                      0x5003, 0x6001, 0x900F, 0xA07A}));
    EXPECT_EQ(c->row_width, 200);
    EXPECT_EQ(c->rows_left, 100);
    EXPECT_EQ(c->flush_before, 40);
    EXPECT_EQ(c->flush_after, 180);  // 520 - 3 x 100 - 40
    EXPECT_EQ(sim::quantity("ccdpar0.shutter"), 0.0) << "a dark frame keeps it closed";

    // Rows binned beyond the array leave nothing to flush below.
    ASSERT_EQ(ZEBSetVBin(h, 16), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(c->flush_after, 0);

    // Eight bits; and exposures too short for one tick: a dark one takes
    // none, a light one the shortest the camera can take (0xA800 would ask
    // for the status instead).
    ASSERT_EQ(ZEBSetBitDepth(h, ZEB_BIT_DEPTH_8), 0);
    ASSERT_EQ(ZEBSetExposureTime(h, 8), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_TRUE(log.has("INFO", "Eight Bit."));
    std::vector<uint16_t> words = written_words();
    EXPECT_EQ(words[7], 0x9007);
    EXPECT_EQ(words.back(), 0xA000);
    ASSERT_EQ(ZEBSetFrameType(h, ZEB_FRAME_TYPE_NORMAL), 0);
    log.clear();
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    EXPECT_EQ(written_words().back(), 0xA801);
}

TEST_P(ParportCamera, SettingsAreCheckedAndKeptWithoutAnExchange)
{
    const zeb_handle h = open_camera(parallel_camera());
    const struct {
        int32_t area[4];
        int result;
    } areas[] = {
        {{12, 4, 524, 516}, 0},
        {{100, 50, 200, 60}, 0},
        {{12, 4, 525, 516}, ZEB_ERR_INVALID},  // one beyond the visible area
        {{11, 4, 524, 516}, ZEB_ERR_INVALID},
        {{12, 3, 524, 516}, ZEB_ERR_INVALID},
        {{12, 4, 524, 517}, ZEB_ERR_INVALID},
        {{300, 4, 200, 516}, ZEB_ERR_INVALID},  // corners the wrong way round
    };
    for (const auto& a : areas) {
        EXPECT_EQ(ZEBSetImageArea(h, a.area[0], a.area[1], a.area[2], a.area[3]), a.result)
            << a.area[0] << "," << a.area[1] << "," << a.area[2] << "," << a.area[3];
    }
    EXPECT_EQ(cam(h)->image_area.ul_x, 100);
    EXPECT_EQ(cam(h)->image_area.lr_y, 60);
    for (int32_t bin : {0, 17, -1})
        EXPECT_EQ(ZEBSetHBin(h, bin), ZEB_ERR_INVALID) << bin;
    EXPECT_EQ(ZEBSetVBin(h, 16), 0);
    EXPECT_EQ(cam(h)->vbin, 16);
    EXPECT_EQ(cam(h)->hbin, 1);
    EXPECT_EQ(ZEBSetBitDepth(h, 2), ZEB_ERR_INVALID);
    EXPECT_EQ(log.messages("FAIL"), std::vector<std::string>{"Invalid bit depth setting."});
    EXPECT_EQ(ZEBSetBitDepth(h, ZEB_BIT_DEPTH_8), 0);
    EXPECT_EQ(cam(h)->bit_depth, ZEB_BIT_DEPTH_8);
    EXPECT_TRUE(written_words().empty());
}

// A flush request carries its row count in 12 bits: a count beyond them is
// refused before anything is sent (not sent cut, with a time-out made for
// the whole count).
TEST_P(ParportCamera, AFlushOfMoreRowsThanTheRequestCarriesIsRefused)
{
    const zeb_handle h = open_camera(parallel_camera());
    log.clear();
    ASSERT_EQ(ZEBFlushRow(h, 4095, 1), 0);
    EXPECT_EQ(written_words(), std::vector<uint16_t>{0xCFFF});
    const int32_t flush_timeout = timeouts(h)[0];
    log.clear();
    for (int32_t rows : {4096, 4100, 2147483647}) {
        EXPECT_EQ(ZEBFlushRow(h, rows, 1), ZEB_ERR_INVALID) << rows;
        EXPECT_TRUE(written_words().empty()) << rows;
        EXPECT_EQ(timeouts(h)[0], flush_timeout) << rows;
    }
}

// The values of one row of the test pattern as the camera sends it: n
// binned samples from column x0 of row y.
std::vector<uint16_t> pattern_row(int32_t x0, int32_t y, int32_t n, int32_t hbin, int32_t vbin)
{
    std::vector<uint16_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = sim::test_pattern_value(x0 + i * hbin, y, hbin, vbin);
    return v;
}

// A row whose memory cannot be had is not asked for: a row the camera sent
// and nobody read would block the port for every later request.
TEST_P(ParportCamera, ARowWithoutMemoryIsNotAskedFor)
{
    const zeb_handle h = open_camera(parallel_camera());
    // The first row of an exposure, with the rows above the image flushed
    // beforehand; once as it should come, once after a grab without memory.
    auto first_row = [&](bool memory_runs_out) {
        EXPECT_EQ(ZEBExposeFrame(h), 0);
        sim::advance_time(1);
        EXPECT_EQ(ZEBFlushRow(h, cam(h)->flush_before, 1), 0);
        cam(h)->flush_before = 0;
        std::vector<uint16_t> row(512);
        if (memory_runs_out) {
            log.clear();
            zeb_mem_test_fail_after(0);
            EXPECT_EQ(ZEBGrabRow(h, row.data(), 512), ZEB_ERR_NO_MEMORY);
            zeb_mem_test_fail_after(-1);
            EXPECT_TRUE(log.has("FAIL", "Failed memory allocation during row grab."));
            EXPECT_TRUE(written_words().empty()) << "nothing asked of the camera";
        }
        EXPECT_EQ(ZEBGrabRow(h, row.data(), 512), 0);
        return row;
    };
    const std::vector<uint16_t> expected = first_row(false);
    EXPECT_EQ(first_row(true), expected) << "the next grab brings the row";
}

TEST_P(ParportCamera, ARowComesWithItsOverscanAndItsEndWord)
{
    const zeb_handle h = open_camera(parallel_camera());
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    sim::advance_time(1);
    log.clear();
    std::vector<uint16_t> row(512);
    ASSERT_EQ(ZEBGrabRow(h, row.data(), 512), 0);
    // The four rows above the image are flushed first; 591 = 534 - 12 + 69.
    EXPECT_EQ(written_words(), (std::vector<uint16_t>{0xC004, 0xB24F}));
    EXPECT_TRUE(log.has("INFO", " Read: 49e")) << "591 samples of two bytes";

    const std::vector<uint16_t> sent = pattern_row(12, 4, 591, 1, 1);
    double sum = 0;
    for (int i = 591 - 64; i < 591; ++i)
        sum += sent[size_t(i)];
    const double average = sum / 64;
    const auto correction = uint16_t(int32_t(std::trunc(average - 200)));
    char line[64];
    std::snprintf(line, sizeof line, "Overscan bias average: %g (%d)", average, int(correction));
    EXPECT_TRUE(log.has("INFO", line)) << line;
    for (int c = 0; c < 512; ++c)
        ASSERT_EQ(row[size_t(c)], uint16_t(sent[size_t(c)] - correction)) << "column " << c;
    EXPECT_EQ(cam(h)->overscan_count, 64);
    EXPECT_EQ(cam(h)->rows_left, 511);

    // The time-outs were the row's for its transfer, and are back.
    if (driver_route()) {
        EXPECT_EQ(sim::quantity("ccdpar0.read_timeout"), 14350.0) << "(534 x 25 us + 1 ms)";
        EXPECT_EQ(sim::quantity("ccdpar0.write_timeout"), 14350.0);
        EXPECT_EQ(sim::quantity("ccdpar0.direction_timeout"), 1000.0);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(timeouts(h)[k], 1000) << k;
    EXPECT_EQ(ZEBGrabRow(h, nullptr, 512), ZEB_ERR_INVALID);
}

TEST_P(ParportCamera, AShortRowIsDeliveredWithZerosAndItsTimeOutIsTheArrays)
{
    simulate(parallel_camera("", R"("faults": [{"on": "row", "deliver": 10}])"));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", parallel_camera_domain), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    sim::advance_time(1);
    // Polls of the extended control register since the last byte written.
    size_t polls = 0;
    DeviceInterceptor interceptor(nullptr, [&polls](DeviceInterceptor::PortAccess& a) {
        if (a.address == 0x778 && a.write)
            polls = 0;
        else if (a.address == 0x77A && !a.write)
            ++polls;
    });
    log.clear();
    std::vector<uint16_t> row(512, 0xEEEE);
    // The row stops after five samples and its end word never comes.
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 512), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", "Couldn't grab entire row (16-bit), got 10 of 1182 bytes."));
    const std::vector<uint16_t> sent = pattern_row(12, 4, 5, 1, 1);
    // No overscan sample came: no bias to correct by.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(row[size_t(c)], sent[size_t(c)]) << c;
    for (int c = 5; c < 512; ++c)
        ASSERT_EQ(row[size_t(c)], 0) << "a sample that never came reads 0, column " << c;
    EXPECT_FALSE(log.contains("Overscan bias average"));
    if (driver_route()) {
        EXPECT_EQ(sim::quantity("ccdpar0.read_timeout"), 14350.0);
    } else {
        // After the grab word: its byte drained (1), the turn to reverse (2),
        // ten bytes seen at once; the byte that never came and the end word
        // each get the first poll and 14350 more.
        EXPECT_TRUE(log.has("FAIL", "ECP: Timeout during read."));
        EXPECT_EQ(polls, 1u + 2u + 10u + 2u * 14351u);
    }
    // A failed end-word read leaves the row's time-outs.
    EXPECT_EQ(timeouts(h)[0], 14350);
    EXPECT_EQ(timeouts(h)[1], 14350);
    EXPECT_EQ(timeouts(h)[2], 1000);
}

TEST_P(ParportCamera, AWrongEndWordIsLoggedOnly)
{
    simulate(parallel_camera("", R"("faults": [{"on": "row", "word": "0xB123"}])"));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", parallel_camera_domain), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    sim::advance_time(1);
    log.clear();
    std::vector<uint16_t> row(512);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 512), 0);
    EXPECT_EQ(
        log.messages("WARN"),
        (std::vector<std::string>{"Width: 512, requested 1182.", "Got 0xb123 instead of 0xb24f.",
                                  "Didn't get command echo at end of row."}));
    log.clear();
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 512), 0);
    EXPECT_TRUE(log.messages("WARN").empty()) << "the next row ends as it should";
}

TEST_P(ParportCamera, ARowAskedForBeforeTheExposureEndsDoesNotCome)
{
    // A SITe-502S: its image starts at the top row, so no rows are flushed
    // (which would wait for the exposure as well).
    const zeb_handle h = open_camera(parallel_camera(R"("model_id": 8)"));
    ASSERT_EQ(ZEBSetExposureTime(h, 5000), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    sim::advance_time(4);
    std::vector<uint16_t> row(512, 0xEEEE);
    EXPECT_EQ(ZEBGrabRow(h, row.data(), 512), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", "Couldn't grab entire row (16-bit), got 0 of 1162 bytes."));
    EXPECT_EQ(row[0], 0);
}

TEST_P(ParportCamera, TheCoolerIsSetAndReadInTheConvertersSteps)
{
    const zeb_handle h = open_camera(parallel_camera(R"("hwrev": 2, "ambient": 15)"));
    // (-10 + 52.5681) / 0.32444959443800697 = 131.2...
    ASSERT_EQ(ZEBSetTemperature(h, -10.0), 0);
    EXPECT_EQ(written_words(), std::vector<uint16_t>{0xF083});
    sim::advance_time(600);
    double t = 0, u = 0;
    ASSERT_EQ(ZEBGetTemperature(h, &t), 0);
    EXPECT_DOUBLE_EQ(t, 131 * 0.32444959443800697 - 52.5681) << "at the set point's step";
    ASSERT_EQ(ZEBReadTemperature(h, ZEB_TEMPERATURE_SECONDARY, &u), 0);
    EXPECT_EQ(u, t) << "one temperature, whatever the channel";
    EXPECT_NEAR(*sim::quantity("ccdpar0.temperature"), t, 1e-6);

    // Set points outside the twelve bits are refused without an exchange.
    log.clear();
    for (double degrees : {-60.0, 2000.0, std::nan("")})
        EXPECT_EQ(ZEBSetTemperature(h, degrees), ZEB_ERR_INVALID) << degrees;
    EXPECT_TRUE(written_words().empty());
    EXPECT_EQ(ZEBGetTemperature(h, nullptr), ZEB_ERR_INVALID);

    // Replies that do not carry the temperature request's bits.
    ASSERT_EQ(ZEBClose(h), 0);
    const zeb_handle g = open_camera(parallel_camera(
        R"("hwrev": 2)", R"("faults": [{"on": "reply", "request": "0xF083", "word": "0x1083"},
                                        {"on": "reply", "request": "0xF800", "word": "0x0050"}])"));
    EXPECT_EQ(ZEBSetTemperature(g, -10.0), ZEB_ERR_IO);
    EXPECT_EQ(log.messages("FAIL"),
              std::vector<std::string>{"(settemperature) echo back from camera failed."});
    log.clear();
    t = 99;
    EXPECT_EQ(ZEBGetTemperature(g, &t), ZEB_ERR_IO);
    EXPECT_EQ(t, 99);
    EXPECT_TRUE(log.messages("FAIL").empty());
    EXPECT_TRUE(log.messages("WARN").empty());

    // A revision without a calibration cannot be given a set point.
    ASSERT_EQ(ZEBClose(g), 0);
    const zeb_handle k = open_camera(parallel_camera(R"("hwrev": 3)"));
    EXPECT_EQ(ZEBSetTemperature(k, -10.0), ZEB_ERR_INVALID);
}

TEST_P(ParportCamera, TheShutterMovesWithTimeBaseZero)
{
    const zeb_handle h = open_camera(parallel_camera());
    ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_OPEN), 0);
    EXPECT_EQ(written_words(), (std::vector<uint16_t>{0x6000, 0xA801}));
    EXPECT_EQ(sim::quantity("ccdpar0.shutter"), 1.0);
    log.clear();
    ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_CLOSE), 0);
    EXPECT_TRUE(log.has("INFO", "Closing shutter."));
    EXPECT_EQ(written_words(), (std::vector<uint16_t>{0x6000, 0xA000}));
    EXPECT_EQ(sim::quantity("ccdpar0.shutter"), 0.0);
    log.clear();
    EXPECT_EQ(ZEBControlShutter(h, 16), ZEB_ERR_INVALID);
    EXPECT_EQ(written_words(), std::vector<uint16_t>{0x6000});

    // Cancelling closes the shutter through the shutter command.
    ASSERT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_OPEN), 0);
    log.clear();
    EXPECT_EQ(ZEBCancelExposure(h), 0);
    EXPECT_TRUE(log.has("INFO", "No External trigger.\n"));
    EXPECT_EQ(written_words(), (std::vector<uint16_t>{0x6000, 0xA000}));
    EXPECT_EQ(sim::quantity("ccdpar0.shutter"), 0.0);
}

TEST_P(ParportCamera, TheIoPortLinesSitOnTheRevisionsBits)
{
    const struct {
        int hwrev;
        int32_t read;  // with the lines at 0b1010
    } cases[] = {{1, 10}, {2, 10}, {3, 0}};
    for (const auto& c : cases) {
        const zeb_handle h = open_camera(
            parallel_camera(R"("hwrev": )" + std::to_string(c.hwrev) + R"(, "io_inputs": 10)"));
        int32_t value = -1;
        ASSERT_EQ(ZEBReadIOPort(h, &value), 0);
        EXPECT_EQ(value, c.read) << c.hwrev;
        EXPECT_EQ(written_words(), std::vector<uint16_t>{0x7900});
        sim::set_quantity("ccdpar0.io_inputs", 5);
        ASSERT_EQ(ZEBReadIOPort(h, &value), 0);
        EXPECT_EQ(value, c.hwrev == 3 ? 0 : 5) << c.hwrev;
        EXPECT_EQ(ZEBReadIOPort(h, nullptr), ZEB_ERR_INVALID);
        ASSERT_EQ(ZEBClose(h), 0);
    }
    const zeb_handle h = open_camera(parallel_camera());
    ASSERT_EQ(ZEBConfigureIOPort(h, 0x0F), 0);
    ASSERT_EQ(ZEBWriteIOPort(h, 0x15A), 0);
    EXPECT_EQ(written_words(), (std::vector<uint16_t>{0x700F, 0x715A}));
    EXPECT_EQ(sim::quantity("ccdpar0.io_config"), 15.0);
    EXPECT_EQ(sim::quantity("ccdpar0.io_output"), 0x5A);
}

TEST_P(ParportCamera, TheFrameAnswersWhatTheCameraCannotTell)
{
    const zeb_handle h = open_camera(parallel_camera());
    uint32_t status = 0;
    EXPECT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_UNKNOWN);
    char name[16] = {};
    EXPECT_EQ(ZEBGetCameraModeString(h, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "Default Mode");
    EXPECT_EQ(ZEBGetCameraModeString(h, 1, name, sizeof name), ZEB_ERR_INVALID);
    int32_t mode = 7;
    EXPECT_EQ(ZEBSetCameraMode(h, 3), 0);
    EXPECT_EQ(ZEBGetCameraMode(h, &mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(ZEBControlBackgroundFlush(h, ZEB_BGFLUSH_ON), ZEB_ERR_NOT_SUPPORTED);
    double power = 0;
    EXPECT_EQ(ZEBGetCoolerPower(h, &power), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBSetFanSpeed(h, 1), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBSetTDI(h, 1, 0), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBStartVideoMode(h), ZEB_ERR_INVALID);
    uint32_t capabilities = 1;
    EXPECT_EQ(ZEBGetCapabilities(h, &capabilities), 0);
    EXPECT_EQ(capabilities, ZEB_EXT_SUPPORTS_SET_POINT) << "none of the camera's own";
    EXPECT_TRUE(written_words().empty());
}

TEST_P(ParportCamera, ListingFindsTheCameraAndLeavesAnOpenOneWorking)
{
    simulate(parallel_camera());
    char** list = nullptr;
    ASSERT_EQ(ZEBList(parallel_camera_domain, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "ccdpar0;KAF-0260C0-2");
    EXPECT_EQ(list[1], nullptr);
    ZEBFreeList(list);

    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", parallel_camera_domain), 0);
    ASSERT_EQ(ZEBExposeFrame(h), 0);
    // Listing opens the port a second time: the driver's device has one
    // user at a time; the registers are given back as they were.
    ASSERT_EQ(ZEBList(parallel_camera_domain, &list), 0);
    if (driver_route()) {
        EXPECT_EQ(list, nullptr);
    } else {
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list[0], "ccdpar0;KAF-0260C0-2");
    }
    ZEBFreeList(list);
    sim::advance_time(1);
    std::vector<uint16_t> row(512);
    log.clear();
    ASSERT_EQ(ZEBGrabRow(h, row.data(), 512), 0);
    EXPECT_TRUE(log.messages("WARN").empty());
    EXPECT_TRUE(log.contains("Overscan bias average"));
}

}  // namespace
