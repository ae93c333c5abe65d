// After the worker: the image read 20 rows a call, the camera's state as the
// host sees it, the cooler, the readable array and the guide relays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>

#include "camera_plugin.h"
#include "sim/sim.h"

namespace {

using AfterExposure = CameraPlugIn;

// The values written to the camera's I/O port, in order.
std::vector<int> port_values(const CameraPlugIn& t)
{
    // For each request that Requests selects with "00 11", bytes 2 and 3 form a big-endian 16-bit
    // value. A shorter request gives -1, so it still shows in the comparison.
    std::vector<int> out;
    for (const auto& r : t.Requests("00 11"))
        out.push_back(r.size() > 3 ? (r[2] << 8 | r[3]) : -1);
    return out;
}

TEST_F(AfterExposure, FortyFiveRowsComeInThreeCallsAndTheImageIsTheCamerasPattern)
{
    Open(camera_json(0.001, 4, 2, 64, 48));
    // The corner (3, 1) and the size 10 x 45 are what GetImageSize must report back below.
    ASSERT_EQ(p->StartExposure(1, 3, 1, 10, 45, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    int result = -1;
    // At 20 rows a call, the percents are 20/45 = 44 and 40/45 = 88 (rounded down), then 45/45 =
    // 100.
    EXPECT_EQ(Transfer(&result), (std::vector<int>{44, 88, 100}));
    EXPECT_EQ(result, PLUGIN_OK);
    int x = 0, y = 0, nx = 0, ny = 0;
    p->GetImageSize(&x, &y, &nx, &ny);
    EXPECT_EQ(std::vector<int>({x, y, nx, ny}), std::vector<int>({3, 1, 10, 45}));
    const uint16_t* image = p->GetImageBuffer();
    ASSERT_NE(image, nullptr);
    const std::vector<uint16_t> host(image, image + 10 * 45);

    // The same frame read again through the library on the same camera, for
    // the device's own window: the array origin (4, 2) plus the corner
    // (3, 1).  The test pattern depends on nothing but position and binning.
    const zeb_handle camera = p->Worker().dev;
    ASSERT_EQ(ZEBSetExposureTime(camera, 10), 0);
    ASSERT_EQ(ZEBSetFrameType(camera, ZEB_FRAME_TYPE_NORMAL), 0);
    ASSERT_EQ(ZEBSetHBin(camera, 1), 0);
    ASSERT_EQ(ZEBSetVBin(camera, 1), 0);
    // The device window starts at the origin plus the corner, 4 + 3 = 7 and 2 + 1 = 3, and spans
    // 10 x 45 pixels from there.
    ASSERT_EQ(ZEBSetImageArea(camera, 7, 3, 7 + 10, 3 + 45), 0);
    ASSERT_EQ(ZEBExposeFrame(camera), 0);
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    std::vector<uint16_t> direct(10 * 45);
    for (int row = 0; row < 45; ++row)
        ASSERT_EQ(ZEBGrabRow(camera, &direct[size_t(row) * 10], 10), 0) << row;
    // A uniform frame would let the row comparison pass for any placement, so a varying pattern is
    // required first.
    ASSERT_NE(std::count(direct.begin(), direct.end(), direct[0]), 450) << "a flat frame";
    // Rows packed without gaps, each the camera's.
    for (int row = 0; row < 45; ++row)
        EXPECT_EQ(std::vector<uint16_t>(host.begin() + row * 10, host.begin() + row * 10 + 10),
                  std::vector<uint16_t>(direct.begin() + row * 10, direct.begin() + row * 10 + 10))
            << "row " << row;
}

TEST_F(AfterExposure, FortyRowsNeedAThirdCallThatFindsNoRowLeft)
{
    Open(camera_json(0.001, 4, 2, 64, 48));
    ASSERT_EQ(p->StartExposure(1, 0, 0, 10, 40, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    int16_t done = 0;
    int percent = 0;
    // The first call reads rows 0-19 (50 percent) and the second rows 20-39 (100). done stays 0
    // until a third call finds nothing left.
    EXPECT_EQ(p->TransferImage(&done, &percent), PLUGIN_OK);
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(p->TransferImage(&done, &percent), PLUGIN_OK);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(done, 0);
    // The log is cleared so that the check below sees only what the third call requested.
    log.clear();
    EXPECT_EQ(p->TransferImage(&done, &percent), PLUGIN_OK);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(Requests().empty()) << "the last call reads nothing";
}

TEST_F(AfterExposure, AClosedCameraLeavesNothingToReadInto)
{
    Open(camera_json(0.001, 4, 2, 64, 48));
    ASSERT_EQ(p->StartExposure(1, 0, 0, 10, 45, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    p->CloseCamera();
    int16_t done = 0;
    int percent = 0;
    // With the camera closed, the call fails yet sets done to 1 and percent to 100, so a host
    // waiting on done stops.
    EXPECT_EQ(p->TransferImage(&done, &percent), PLUGIN_ERROR);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(percent, 100);
}

TEST_F(AfterExposure, TheStateFollowsTheCameraAndReportsDataReadyAsIdle)
{
    Open(camera_json(0, 4, 2, 64, 48));
    ASSERT_EQ(p->StartExposure(100, 0, 0, 10, 10, 1, 1, 0, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    int state = -1;
    // light starts at 7 so that the 0 written by GetCameraState is visible.
    int16_t light = 7;
    ClearTrace();
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_EXPOSING);
    EXPECT_EQ(light, 0);
    // Advancing simulated time ends the exposure. The camera then reports data ready, which the
    // plug-in turns into idle.
    sim::advance_time(2);
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_IDLE);
    // Status 0x80000000: idle with data ready, nothing left to expose.
    const std::vector<std::string> t = Trace();
    // The last four lines belong to the second GetCameraState call. "Exposing" must appear
    // earlier, from the first call.
    const std::vector<std::string> tail(t.end() - 4, t.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"[CCCDPlug::GetCameraState] Enter", "Camera Idle",
                                              "Exposure Idle", "[CCCDPlug::GetCameraState] Exit"}));
    EXPECT_NE(std::find(t.begin(), t.end(), "Exposing"), t.end());
}

TEST_F(AfterExposure, ACameraWithoutStatusIsFollowedByItsTimeLeft)
{
    // Product 2 reports no status.
    Open(R"({"time_scale": 0, "usb": [{"name": "zebpro1", "product_id": 2, "release": "0x0210",
             "camera": {"array": [796, 520], "visible": [14, 4, 768, 512]}}]})");
    ASSERT_EQ(p->StartExposure(200, 0, 0, 10, 10, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    sim::advance_time(0.8);
    int state = -1;
    int16_t light = 0;
    ClearTrace();
    // With no status to read, the trace says "Exposing" and then "Exposure" while time remains.
    // After the further 1.5 of simulated time it says "Exposure idle".
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_EXPOSING);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"[CCCDPlug::GetCameraState] Enter", "Exposing",
                                                 "Exposure", "[CCCDPlug::GetCameraState] Exit"}));
    sim::advance_time(1.5);
    ClearTrace();
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_IDLE);
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"[CCCDPlug::GetCameraState] Enter", "Exposing",
                                        "Exposure idle", "[CCCDPlug::GetCameraState] Exit"}));
}

TEST_F(AfterExposure, ACameraThatDoesNotAnswerIsAnError)
{
    // Only Make is called, without Open. The status query then fails, the state is error, and the
    // failure is traced.
    Make(camera_json(0.001));
    int state = -1;
    int16_t light = 0;
    ClearTrace();
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_ERROR);
    const std::vector<std::string> t = Trace();
    EXPECT_NE(std::find(t.begin(), t.end(), "ZEBGetDeviceStatus() error"), t.end());
}

TEST_F(AfterExposure, SetTemperatureHoldsTheSetPointAndOffIsTwentyDegrees)
{
    Open(camera_json(0.001));
    // Set points are held to -55..45 degrees and sent x 256, so -70 becomes -55 x 256, 60 becomes
    // 45 x 256 and -10.5 becomes -2688. A first argument of 0 sends 20 x 256 = 5120 with cooler
    // flag 0. A second argument of 1 sends 20 degrees while the flag stays 1.
    struct Case {
        int16_t on, warm;
        double asked;
        int sent;  // degrees x 256, as the camera receives them
        int cooler_on;
    } cases[] = {
        {1, 0, -70.0, -55 * 256, 1}, {1, 0, 60.0, 45 * 256, 1},  {1, 0, -10.5, -2688, 1},
        {0, 0, -20.0, 20 * 256, 0},  {1, 1, -20.0, 20 * 256, 1},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(p->SetTemperature(c.on, c.warm, c.asked), 1);
        const auto sent = Requests("00 09");
        ASSERT_EQ(sent.size(), 1u);
        // Bytes 2 and 3 are read as a signed 16-bit value, so negative set points compare
        // correctly.
        EXPECT_EQ(int16_t(sent[0][2] << 8 | sent[0][3]), c.sent) << c.asked;
        int cooler = -1;
        double t1 = 0, t2 = 0;
        int16_t power = -1;
        ASSERT_EQ(p->GetTemperature(&cooler, &t1, &t2, &power), PLUGIN_OK);
        EXPECT_EQ(cooler, c.cooler_on) << "the flag of the last SetTemperature";
        // This is FLT_MAX as a double; t2 reports it in every case.
        EXPECT_EQ(t2, 3.4028234663852886e38);
        EXPECT_GE(power, 0);
        EXPECT_LE(power, 100);
    }
}

TEST_F(AfterExposure, ATemperatureOf255IsTheLargestFloat)
{
    // A product-2 camera whose calibration always gives 255 degrees.
    Open(R"({"time_scale": 0.001, "usb": [{"name": "zebpro1", "product_id": 2, "release": "0x0210",
             "camera": {"array": [796, 520], "visible": [14, 4, 768, 512],
                        "calibration": {"slope": 0, "intercept": 255}}}]})");
    int cooler = -1;
    double t1 = 0, t2 = 0;
    int16_t power = -1;
    ASSERT_EQ(p->GetTemperature(&cooler, &t1, &t2, &power), PLUGIN_OK);
    // With slope 0 and intercept 255 the reading is 255, which both temperatures report as
    // FLT_MAX.
    EXPECT_EQ(t1, double(FLT_MAX));
    EXPECT_EQ(t2, double(FLT_MAX));
}

TEST_F(AfterExposure, TheArrayIsTheVisibleAreaOrWithOverscanEverythingFromZero)
{
    // The origin is (20, 2) and the visible size 2048 x 2048. With overscan on, width is 20 + 2048
    // + 10 = 2078 and height 2 + 2048 + 4 = 2054, counted from (0, 0). With it off, the array is
    // just the visible area at (20, 2).
    const std::string camera = camera_json(0.001, 20, 2, 2048, 2048);
    struct Case {
        const char* enable;
        int width, height, origin_x, origin_y;
    } cases[] = {{"1", 2078, 2054, 0, 0}, {"0", 2048, 2048, 20, 2}};
    for (const Case& c : cases) {
        // The settings are written before each Open, which reads them.
        settings.write("OverscanEnable", c.enable);
        settings.write("OverscanWidth", "10");
        settings.write("OverscanHeight", "4");
        Open(camera);
        int w = 0, h = 0, x = 0, y = 0;
        int16_t o[5];
        p->GetCameraStats(&w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        int aw = 0, ah = 0;
        p->GetArraySize(&aw, &ah);
        EXPECT_EQ(aw, c.width);
        EXPECT_EQ(ah, c.height);
        // The origin shows in where a window starts on the device.
        ASSERT_EQ(p->StartExposure(1, 1, 1, 4, 4, 1, 1, 1, 0, 0), PLUGIN_OK);
        ASSERT_TRUE(WaitForWorker());
        // The window corner (1, 1) lands at the origin plus 1: (1, 1) with overscan and (21, 3)
        // without.
        EXPECT_EQ(p->Worker().ul_x, c.origin_x + 1);
        EXPECT_EQ(p->Worker().ul_y, c.origin_y + 1);
        p->AbortExposure();
    }
}

TEST_F(AfterExposure, RelayPulsesDriveTheirLinesUntilTheirDeadlines)
{
    // The test clock becomes the plug-in's time source, so relay deadlines are reached by setting
    // TestClock::clock.
    SetPlugInSystem(&TestClock::system);
    Open(camera_json(0.001));
    const int32_t start = 50000;

    // (50, 0): line 0x4 for 500 ms; (3000000, 0) for 30 000 000 ms, whose
    // duration x 1000 does not fit 32 bits.
    for (int duration : {50, 3000000}) {
        // Durations are hundredths of a second, so x 10 gives milliseconds. 50 gives 500, and
        // 3000000 gives 30 000 000, which fits 32 bits.
        const int32_t length = duration * 10;
        TestClock::clock = start;
        log.clear();
        EXPECT_EQ(p->ActivateRelay(duration, 0), PLUGIN_OK);
        EXPECT_EQ(port_values(*this), std::vector<int>{0xB});
        TestClock::clock = start + length - 200;
        // 200 ms before the deadline the pulse is still running and the port is left alone.
        EXPECT_EQ(p->IsRelayDone(), 0) << duration;
        EXPECT_EQ(port_values(*this).size(), 1u) << "nothing written before the last 100 ms";
        TestClock::clock = start + length - 50;  // within 100 ms: waits for the end
        // Within 100 ms of the deadline, IsRelayDone waits for it. The clock has then reached
        // start + length and the port is back at 0xF.
        EXPECT_EQ(p->IsRelayDone(), 1);
        EXPECT_GE(TestClock::clock.load(), start + length);
        EXPECT_EQ(port_values(*this), (std::vector<int>{0xB, 0xF}));
    }

    // (-30, 80): lines 0x2 and 0x8; 0x2 ends after 300 ms, 0x8 after 800 ms.
    TestClock::clock = start;
    log.clear();
    // The negative value still gives 300 ms. 0xF less 0x2 and 0x8 is 0x5, then 0x7 once 0x2 ends
    // at 300 ms, then 0xF after 800 ms.
    EXPECT_EQ(p->ActivateRelay(-30, 80), PLUGIN_OK);
    TestClock::clock = start + 310;
    EXPECT_EQ(p->IsRelayDone(), 0);
    TestClock::clock = start + 810;
    EXPECT_EQ(p->IsRelayDone(), 1);
    EXPECT_EQ(port_values(*this), (std::vector<int>{0x5, 0x7, 0xF}));

    // (0, 0): every line idle, nothing running.
    log.clear();
    // A pulse of 0 writes the idle value once and leaves nothing to wait for.
    EXPECT_EQ(p->ActivateRelay(0, 0), PLUGIN_OK);
    EXPECT_EQ(port_values(*this), std::vector<int>{0xF});
    EXPECT_EQ(p->IsRelayDone(), 1);
    EXPECT_EQ(port_values(*this).size(), 1u);
}

// A pulse that would end beyond the clock's 32-bit milliseconds is refused
// and leaves the running pulses alone.
TEST_F(AfterExposure, RelayPulsesEndingBeyondTheClockAreRefused)
{
    SetPlugInSystem(&TestClock::system);
    Open(camera_json(0.001));
    const int32_t start = 50000;
    TestClock::clock = start;
    ASSERT_EQ(p->ActivateRelay(50, 0), PLUGIN_OK);
    struct Case {
        int first, second;
    } refused[] = {{300000000, 0}, {0, -300000000}, {INT_MIN, 0}, {0, INT_MAX}, {10, INT_MIN}};
    for (const Case& c : refused) {
        log.clear();
        ClearTrace();
        EXPECT_EQ(p->ActivateRelay(c.first, c.second), PLUGIN_BAD_ARGUMENT)
            << c.first << ", " << c.second;
        // A refused call writes nothing to the port.
        EXPECT_TRUE(port_values(*this).empty()) << "the port was written";
        const std::vector<std::string> t = Trace();
        EXPECT_NE(std::find(t.begin(), t.end(),
                            "Relay pulse too long: " + std::to_string(c.first) + ", " +
                                std::to_string(c.second) + " hundredths of a second"),
                  t.end());
    }
    // The 500 ms pulse from start is still pending. At start + 450 it is within 100 ms of its end,
    // so IsRelayDone waits and returns 1.
    EXPECT_EQ(p->IsRelayDone(), 0) << "the pulse running before was dropped";
    TestClock::clock = start + 450;
    EXPECT_EQ(p->IsRelayDone(), 1);
}

}  // namespace
