// The exposure worker as the simulated camera sees it: the RBI preflood and
// its clearing frames, the clearing frame after a mode change, fast readout,
// the window arithmetic, the checks of StartExposure, abort, and triggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "camera_plugin.h"
#include "plugin/dialog_ids.h"
#include "sim/sim.h"

namespace {

using Exposure = CameraPlugIn;

const std::string two_modes = R"(, "modes": ["A", "B"])";

std::vector<ExposeRequest> exposures(const CameraPlugIn& t)
{
    std::vector<ExposeRequest> out;
    for (const auto& r : t.Requests("00 05"))
        out.push_back(decode_expose(r));
    return out;
}

// The request codes the camera received, in order, without the status
// polls ("00 06", "00 0c").
std::vector<int> codes(const CameraPlugIn& t)
{
    std::vector<int> out;
    for (const auto& r : t.Requests()) {
        int code = r.size() > 1 ? (r[0] << 8 | r[1]) : -1;
        if (code != 0x0006 && code != 0x000C)
            out.push_back(code);
    }
    return out;
}

TEST_F(Exposure, AFloodModeFloodsThenTakesFiveClearingFramesThenTheExposure)
{
    settings.write("CameraMode", "A (RBI Flood)");
    Open(camera_json(0.001, 4, 2, 64, 48, two_modes));
    ASSERT_EQ(p->StartExposure(150, 0, 0, 64, 48, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());

    const std::vector<ExposeRequest> e = exposures(*this);
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].milliseconds, 5000u) << "the flood";
    EXPECT_EQ(e[0].flags, 0x09) << "flood with the shutter closed";
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(e[i].milliseconds, 0u) << "clearing frame " << i;
        EXPECT_EQ(e[i].flags, 0x01) << "clearing frame " << i;
        EXPECT_EQ(e[i].width, 64);
        EXPECT_EQ(e[i].height, 48);
    }
    EXPECT_EQ(e[6].milliseconds, 1500u) << "the exposure";
    EXPECT_EQ(e[6].flags, 0x00);

    // In order: flood, its cancel once the data was ready, five clearing
    // frames (each read out), the exposure.
    std::vector<int> c = codes(*this);
    c.erase(std::remove_if(c.begin(), c.end(), [](int code) { return code != 5 && code != 7; }),
            c.end());
    EXPECT_EQ(c, (std::vector<int>{5, 7, 5, 5, 5, 5, 5, 5}));

    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "RBI Exposing"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "RBI Flushing"), 5);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "RBI Downloading"), 5);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "RBI Downloading 47"), 5);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "RBI Downloading 48"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Beginning..."), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Flushing..."), 1);

    // The image is the exposure's, whole.
    EXPECT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    int result = 0;
    EXPECT_EQ(Transfer(&result), (std::vector<int>{41, 83, 100}));
    EXPECT_EQ(result, PLUGIN_OK);
}

TEST_F(Exposure, TheRbiSettingsAreHeldToTheirLimitsAndZeroFloodMeansNoFlood)
{
    settings.write("CameraMode", "A (RBI Flood)");
    settings.write("RBIFlushes", "2");
    settings.write("RBIExposure", "0");
    Open(camera_json(0.001, 4, 2, 32, 20, two_modes));
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(exposures(*this).size(), 1u) << "RBIExposure 0 leaves the flood mode plain";
}

TEST_F(Exposure, FastReadoutSkipsTheFloodAndFlushesOnceUnlessWithinFiveSeconds)
{
    SetPlugInSystem(&TestClock::system);
    settings.write("CameraMode", "A (RBI Flood)");
    settings.write("Flushes", "3");
    Open(camera_json(0.001, 4, 2, 32, 20, two_modes));

    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(p->Worker().nflushes, 3) << "the \"Flushes\" setting";
    EXPECT_EQ(exposures(*this).size(), 7u) << "flooded";
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    Transfer();  // sets the fast-readout deadline: now + 5000 ms

    log.clear();
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 1, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(exposures(*this).size(), 1u) << "no flood with FastReadout";
    EXPECT_EQ(p->Worker().nflushes, 0) << "within 5 s of the last transfer";
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    Transfer();

    TestClock::ticks += 5001;
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 1, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(p->Worker().nflushes, 1) << "more than 5 s after the last transfer";

    // An abort forgets the deadline.
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    Transfer();
    p->AbortExposure();
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 1, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(p->Worker().nflushes, 1);
}

TEST_F(Exposure, AModeChangeTakesExactlyOneClearingFrameFirst)
{
    Open(camera_json(0.001, 4, 2, 32, 20, two_modes));
    char modes[128];
    p->GetReadoutModes(modes, sizeof modes);

    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 2, 0), PLUGIN_OK);  // "B"
    ASSERT_TRUE(WaitForWorker());
    std::vector<ExposeRequest> e = exposures(*this);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].milliseconds, 0u);
    EXPECT_EQ(e[0].flags, 0x01) << "a dark clearing frame";
    EXPECT_EQ(e[1].milliseconds, 100u);
    EXPECT_EQ(e[1].flags, 0x00);
    EXPECT_EQ(settings.read("CameraMode"), "B");
    EXPECT_EQ(p->Worker().nflushes, 0) << "FastReadout picked a mode, it is no fast readout";

    // The same mode again, and its flood twin: no change of the camera's mode.
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    Transfer();
    log.clear();
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 2, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    EXPECT_EQ(exposures(*this).size(), 1u);
    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    Transfer();
    log.clear();
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 3, 0), PLUGIN_OK);  // "B (RBI Flood)"
    ASSERT_TRUE(WaitForWorker());
    e = exposures(*this);
    ASSERT_EQ(e.size(), 7u) << "flood, five clearing frames, exposure";
    EXPECT_EQ(e[0].flags, 0x09);
}

TEST_F(Exposure, TimeFrameTypeAndWindowReachTheCamera)
{
    // Array origin (4, 2): window 10, 20, 100 x 50 at bin 2.
    Open(camera_json(0.001, 4, 2, 240, 160));
    ASSERT_EQ(p->StartExposure(150, 10, 20, 100, 50, 2, 2, 0, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    const GrabFrameParams& w = p->Worker();
    EXPECT_EQ(w.ul_x, 24);
    EXPECT_EQ(w.ul_y, 42);
    EXPECT_EQ(w.lr_x, 124);
    EXPECT_EQ(w.lr_y, 92);
    EXPECT_EQ(w.exposure, 1500);
    EXPECT_EQ(w.grabmode, ZEB_FRAME_TYPE_DARK);
    std::vector<ExposeRequest> e = exposures(*this);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].milliseconds, 1500u);
    EXPECT_EQ(e[0].flags, 0x01) << "Light 0 is a dark frame";
    EXPECT_EQ(e[0].hbin, 2);
    EXPECT_EQ(e[0].vbin, 2);
    EXPECT_EQ(e[0].width, 100);
    EXPECT_EQ(e[0].height, 50);

    ASSERT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
    Transfer();
    log.clear();
    ASSERT_EQ(p->StartExposure(1, 0, 0, 8, 8, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    e = exposures(*this);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].flags, 0x00) << "Light 1 is a normal frame";
    EXPECT_EQ(p->Worker().grabmode, ZEB_FRAME_TYPE_NORMAL);
}

// The camera takes the time as signed 32-bit milliseconds: what does not fit
// is refused, not wrapped into another time.
TEST_F(Exposure, ExposureTimesBeyondTheCamerasMillisecondsAreRefused)
{
    Open(camera_json(0.001, 4, 2, 32, 20));
    struct Case {
        int exposure;  // hundredths of a second
        int result;
        uint32_t sent;  // milliseconds, when started
    } cases[] = {
        {0, PLUGIN_OK, 0u},
        {214748364, PLUGIN_OK, 2147483640u},  // the longest: 24.8 days
        {214748365, PLUGIN_BAD_ARGUMENT, 0u},
        {300000000, PLUGIN_BAD_ARGUMENT, 0u},   // 3e6 s
        {2000000000, PLUGIN_BAD_ARGUMENT, 0u},  // 2e7 s: went out as 32 days
        {-1, PLUGIN_BAD_ARGUMENT, 0u},
    };
    for (const Case& c : cases) {
        log.clear();
        ClearTrace();
        EXPECT_EQ(p->StartExposure(c.exposure, 0, 0, 8, 8, 1, 1, 1, 0, 0), c.result) << c.exposure;
        if (c.result != PLUGIN_OK) {
            EXPECT_FALSE(p->Worker().thread.running()) << c.exposure;
            const std::vector<std::string> t = Trace();
            EXPECT_NE(std::find(t.begin(), t.end(),
                                "Exposure " + std::to_string(c.exposure) +
                                    " is out of range: 0 to 214748364 hundredths of a second"),
                      t.end())
                << c.exposure;
            continue;
        }
        ASSERT_TRUE(WaitForWorker());
        const std::vector<ExposeRequest> e = exposures(*this);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].milliseconds, c.sent);
        p->AbortExposure();
    }
    EXPECT_TRUE(p->ResetWorker() == 0);
}

TEST_F(Exposure, StartExposureChecksTheWindowAgainstTheArray)
{
    Open(camera_json(0.001, 4, 2, 240, 160));
    struct Case {
        int x, y, nx, ny, bx, by;
        int result;
    } cases[] = {
        {0, 0, 120, 80, 2, 2, PLUGIN_OK},            // (0 + 120) x 2 = 240: the whole width
        {0, 0, 121, 80, 2, 2, PLUGIN_BAD_ARGUMENT},  // one more
        {10, 0, 230, 10, 1, 1, PLUGIN_OK},
        {10, 0, 231, 10, 1, 1, PLUGIN_BAD_ARGUMENT},
        {0, 150, 10, 10, 1, 1, PLUGIN_OK},
        {0, 151, 10, 10, 1, 1, PLUGIN_BAD_ARGUMENT},
        {0, 0, 0, 10, 1, 1, PLUGIN_ERROR},  // NumX 0, after the window test
        {0, 0, 10, 0, 1, 1, PLUGIN_ERROR},
        {300, 0, 0, 10, 1, 1, PLUGIN_BAD_ARGUMENT},  // the window test comes first
        {-4, 0, 10, 10, 1, 1, PLUGIN_BAD_ARGUMENT},  // a corner left of the array
        {0, 0, 10, 10, 0, 1, PLUGIN_BAD_ARGUMENT},   // no binning
    };
    for (const Case& c : cases) {
        const int result = p->StartExposure(1, c.x, c.y, c.nx, c.ny, c.bx, c.by, 1, 0, 0);
        EXPECT_EQ(result, c.result)
            << c.x << ", " << c.y << ", " << c.nx << " x " << c.ny << " bin " << c.bx;
        if (result == PLUGIN_OK) {
            EXPECT_TRUE(WaitForWorker()) << "a worker that started must end";
        }
    }
}

TEST_F(Exposure, WithoutTheArraySizeOrAnOpenCameraNothingStarts)
{
    Make(camera_json(0.001));
    EXPECT_EQ(p->StartExposure(1, 0, 0, 10, 10, 1, 1, 1, 0, 0), PLUGIN_ERROR) << "no camera";
    int id = 0;
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    EXPECT_EQ(p->StartExposure(1, 0, 0, 10, 10, 1, 1, 1, 0, 0), PLUGIN_BAD_ARGUMENT)
        << "before GetCameraStats the array is 0 x 0";
    EXPECT_TRUE(Requests("00 05").empty());
}

TEST_F(Exposure, TheImageBufferOnlyGrows)
{
    Open(camera_json(0.001, 4, 2, 64, 48));
    ASSERT_EQ(p->StartExposure(1, 0, 0, 64, 48, 1, 1, 1, 0, 0), PLUGIN_OK);
    uint16_t* first = p->GetImageBuffer();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitForWorker());
    ASSERT_EQ(p->StartExposure(1, 0, 0, 16, 16, 1, 1, 1, 0, 0), PLUGIN_OK);
    EXPECT_EQ(p->GetImageBuffer(), first) << "a smaller exposure reuses the buffer";
    ASSERT_TRUE(WaitForWorker());
}

TEST_F(Exposure, AbortDuringTheFloodWaitEndsTheWorkerWithinOnePoll)
{
    settings.write("CameraMode", "A (RBI Flood)");
    Open(camera_json(0, 4, 2, 32, 20, two_modes));  // the manual clock: the flood never ends
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 0, 0), PLUGIN_OK);
    auto waits = [this] {
        const std::vector<std::string> t = Trace();
        return std::count(t.begin(), t.end(), "RBI Waiting for Exposure to End");
    };
    for (int i = 0; i < 2000 && waits() < 2; ++i)
        zp::sleep_ms(1);
    ASSERT_GE(waits(), 2) << "the worker is not polling the flood";

    int state = -1;
    int16_t light = 0;
    log.clear();
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_FLUSHING);
    EXPECT_EQ(light, 1);
    // The worker keeps polling the flood meanwhile; only the state query must stay off the camera.
    EXPECT_TRUE(RequestsFromThisThread().empty()) << "the camera was asked while the worker runs";

    const auto before = waits();
    p->AbortExposure();
    EXPECT_LE(waits() - before, 1) << "more than one poll after the abort";
    EXPECT_FALSE(p->Worker().thread.running());
    // The worker stopped in the flood wait: no clearing frame, no exposure;
    // the flood was cancelled on the camera.
    EXPECT_EQ(exposures(*this).size(), 0u);
    const std::vector<int> c = codes(*this);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), 0x0007);
    const std::vector<std::string> t = Trace();
    EXPECT_EQ(std::count(t.begin(), t.end(), "RBI Flushing"), 0);
    EXPECT_EQ(std::count(t.begin(), t.end(), "Beginning..."), 0);

    // With the worker gone, the camera is asked again.
    log.clear();
    p->GetCameraState(&state, &light);
    EXPECT_FALSE(Requests().empty());
}

TEST_F(Exposure, AWorkerThatDoesNotStopInTimeRefusesTheNextExposure)
{
    settings.write("CameraMode", "A (RBI Flood)");
    Open(camera_json(0, 4, 2, 32, 20, two_modes));  // the manual clock: the flood never ends
    // The worker sleeps up to 200 ms between two looks at the flood; a bound
    // of 1 ms runs out while it sleeps (almost always: a few tries make sure).
    int refused = 0;
    for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
        ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 0, 0), PLUGIN_OK);
        for (int i = 0; i < 2000 && Trace().empty(); ++i)
            zp::sleep_ms(1);
        zp::sleep_ms(20);
        p->SetWorkerStopTimeout(1);
        if (p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 0, 0) == PLUGIN_ERROR) {
            refused = 1;
            EXPECT_EQ(p->Worker().abort, 1) << "the worker is still asked to stop";
            EXPECT_TRUE(p->Worker().thread.running());
        }
        p->SetWorkerStopTimeout(30000);
        EXPECT_EQ(p->ResetWorker(), 0);
        EXPECT_FALSE(p->Worker().thread.running());
        ClearTrace();
    }
    EXPECT_EQ(refused, 1);
}

// The worker's pauses, held while `hold` is set: a worker can be kept
// between two of its device calls for as long as a test needs.
struct HeldPauses {
    static std::atomic<bool> hold;
    static std::atomic<int> held;  // workers waiting in a pause now
    static void sleep(uint32_t milliseconds)
    {
        ++held;
        while (hold)
            zp::sleep_ms(1);
        --held;
        zp::sleep_ms(milliseconds);
    }
    static const PlugInSystem system;
};
std::atomic<bool> HeldPauses::hold{false};
std::atomic<int> HeldPauses::held{0};
const PlugInSystem HeldPauses::system = {zp::tick_count, zp::clock_ms, [] { return 2; },
                                         HeldPauses::sleep};

TEST_F(Exposure, AWorkerThatDidNotStopNeverReachesTheCameraOpenedAfterIt)
{
    SetPlugInSystem(&HeldPauses::system);
    struct LetGo {
        ~LetGo() { HeldPauses::hold = false; }
    } let_go;  // however the test ends
    HeldPauses::hold = true;
    Make(R"({"time_scale": 0.001, "usb": [
      {"name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0001",
       "camera": {"hwrev": "0x0201", "array": [120, 80], "visible": [4, 2, 100, 60],
                  "modes": ["A", "B"]}},
      {"name": "zebpro1", "product_id": 2, "release": "0x0210", "serial": "ZP02-0002",
       "camera": {"array": [796, 520], "visible": [14, 4, 768, 512]}}]})");
    PlugInParameters record{};
    int16_t a, b, c;
    p->GetParameters(&record, &a, &b, &c);
    ASSERT_EQ(record.camera_count, 2);
    const int first = std::string(record.cameras[0].text) == "zebcam0" ? 0 : 1;
    int id = first;
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    int w, h, x, y;
    int16_t o[5];
    p->GetCameraStats(&w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
    char modes[128];
    p->GetReadoutModes(modes, sizeof modes);
    // Mode "B": a clearing frame first, whose wait the worker pauses in.
    ASSERT_EQ(p->StartExposure(10, 0, 0, 32, 20, 1, 1, 1, 2, 0), PLUGIN_OK);
    for (int i = 0; i < 5000 && HeldPauses::held == 0; ++i)
        zp::sleep_ms(1);
    ASSERT_EQ(HeldPauses::held, 1) << "the worker never paused";

    // The worker does not stop within the bound: the first camera is closed
    // under it and the second one opened, in the slot the first one left.
    p->SetWorkerStopTimeout(1);
    log.clear();
    id = 1 - first;
    ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
    ASSERT_TRUE(p->Worker().thread.running());
    ASSERT_TRUE(log.has("INFO", "Got device index 0")) << "the second camera has another handle";
    log.clear();
    ClearTrace();
    HeldPauses::hold = false;
    p->SetWorkerStopTimeout(30000);
    ASSERT_EQ(p->ResetWorker(), 0);

    EXPECT_TRUE(Requests().empty()) << "the old worker reached the camera opened after it";
    const std::vector<std::string> t = Trace();
    const std::string not_sent = "ZEBGetExposureStatus(p->dev, &remaining_exposure) failed in ";
    EXPECT_EQ(std::count_if(t.begin(), t.end(),
                            [&](const std::string& l) { return l.rfind(not_sent, 0) == 0; }),
              1);
}

TEST_F(Exposure, TheTriggerModeChoosesTheShutterCall)
{
    Open(camera_json(0.001, 4, 2, 32, 20));
    struct Case {
        int trigger;
        int flags;
    } cases[] = {{1, 0x02}, {2, 0x04}, {0, 0x00}};
    for (const Case& c : cases) {
        ScriptedUi ui;
        ui.script = [&](CAdvancedSettingsDialog& dialog, FakeControls& controls) {
            controls.Select(IDC_TRIGGERING, c.trigger);
            return click(dialog, controls, IDC_OK) == CAdvancedSettingsDialog::Outcome::ok;
        };
        p->ShowAdvancedFeatures(nullptr, 0, nullptr);
        log.clear();
        ASSERT_EQ(p->StartExposure(1, 0, 0, 32, 20, 1, 1, 1, 0, 0), PLUGIN_OK);
        ASSERT_TRUE(WaitForWorker());
        EXPECT_EQ(p->Worker().trigger, c.trigger);
        std::vector<ExposeRequest> e = exposures(*this);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].flags, c.flags) << "trigger mode " << c.trigger;
        int state = -1;
        int16_t light;
        p->GetCameraState(&state, &light);
        if (c.trigger != 0) {
            EXPECT_EQ(state, CAMERA_STATE_WAITING_TRIGGER);
        }
        p->AbortExposure();
    }
}

TEST_F(Exposure, AFailedCallEndsTheWorkerWithItsCallTextInTheTrace)
{
    // Every request after the camera was opened fails.
    Open(camera_json(0.001, 4, 2, 32, 20));
    const size_t sent = requests_since_make;
    Open(camera_json(0.001, 4, 2, 32, 20, "",
                     R"(, "faults": [{"on": "bulk_out", "count": 0, "fail": true, "after": )" +
                         std::to_string(sent) + "}]"));
    ASSERT_EQ(p->StartExposure(1, 0, 0, 10, 10, 1, 1, 1, 0, 0), PLUGIN_OK);
    ASSERT_TRUE(WaitForWorker());
    const std::vector<std::string> t = Trace();
    const std::string expose_failed =
        "ZEBExposeFrame(p->dev) failed in grab_frame_thread.cpp, line ";
    EXPECT_EQ(std::count_if(t.begin(), t.end(),
                            [&](const std::string& l) { return l.rfind(expose_failed, 0) == 0; }),
              1);
    EXPECT_EQ(std::count(t.begin(), t.end(), "[GrabFrameThread] Exit"), 1);
    // The host learns of it from the camera's state and the transfer.
    int state = -1;
    int16_t light = 0;
    p->GetCameraState(&state, &light);
    EXPECT_EQ(state, CAMERA_STATE_ERROR);
    int16_t done = 0;
    int percent = 0;
    EXPECT_EQ(p->TransferImage(&done, &percent), PLUGIN_DEVICE_ERROR) << "a failing first row";
    EXPECT_EQ(done, 1);
    EXPECT_EQ(percent, 100);
}

// The host's thread against a running worker: state polls, aborts and
// closes at every moment of its work (ThreadSanitizer runs this too).
TEST_F(Exposure, TheHostsCallsRaceTheWorkerSafely)
{
    settings.write("CameraMode", "A (RBI Flood)");
    settings.write("RBIExposure", "20");
    settings.write("RBIFlushes", "1");
    Open(camera_json(0.001, 4, 2, 16, 12, two_modes));
    for (int round = 0; round < 24; ++round) {
        ASSERT_EQ(p->StartExposure(1, 0, 0, 16, 12, 1, 1, 1, int16_t(round % 2), 0), PLUGIN_OK);
        int state = -1;
        int16_t light = 0;
        for (int poll = 0; poll < round % 4; ++poll) {
            p->GetCameraState(&state, &light);
            zp::sleep_ms(1);
        }
        switch (round % 3) {
        case 0:
            p->AbortExposure();
            break;
        case 1: {
            p->CloseCamera();
            EXPECT_FALSE(p->Worker().thread.running()) << "a closed camera keeps a worker";
            int id = 0;
            ASSERT_EQ(p->OpenCamera(0, &id), PLUGIN_OK);
            int w, h, x, y;
            int16_t o[5];
            p->GetCameraStats(&w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
            break;
        }
        default:
            EXPECT_EQ(WaitForIdle(), CAMERA_STATE_IDLE);
            Transfer();
            break;
        }
    }
}

}  // namespace
