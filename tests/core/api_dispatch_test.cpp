/*
 * Exported camera calls are checked to turn into one driver command with a fixed code, an argument
 * count and arguments, and to hand the driver's result back unchanged. The fixture installs a
 * FakeDriver that records each command in FakeDriver::calls and returns FakeDriver::result. A
 * second pass gives every call an out-of-range handle and expects a named warning and no driver
 * command. The last test checks that ZEBGetDeviceStatus fills its result before dispatching, but
 * only once the handle has been accepted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "support/fake_driver.h"
#include "support/library_session.h"

namespace {

class Dispatch : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        FakeDriver::reset();
        // The first install must return handle 0. The handle from the second install is the one
        // the tests use.
        ASSERT_EQ(FakeDriver::install(), 0);
        h = FakeDriver::install();
    }
    zeb_handle h = -1;
};

// A pointer becomes an intptr_t so it can be compared with FakeArg::raw, which holds either a
// passed pointer or a plain integer.
intptr_t addr(const void* p) { return reinterpret_cast<intptr_t>(p); }

TEST_F(Dispatch, EveryCallForwardsItsCodeCountAndArguments)
{
    double d1 = 0, d2 = 0;
    int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    uint32_t status = 0;
    char text[8];
    uint16_t row[4];

    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int code;
        // There is one check per argument the driver should receive, in order. The number of
        // checks is the expected argument count.
        std::vector<std::function<bool(const FakeArg&)>> args;
    };
    using Check = std::function<bool(const FakeArg&)>;
    // The driver must get the caller's own output pointer, not a copy of it.
    auto is = [](const void* p) -> Check {
        return [p](const FakeArg& a) { return a.raw == addr(p); };
    };
    // The argument must be a non-null pointer whose int_target equals v. This is how by-value
    // inputs are expected to reach the driver.
    auto points_to = [](int32_t v) -> Check {
        return [v](const FakeArg& a) { return a.raw != 0 && a.int_target == v; };
    };
    auto points_to_d = [](double v) -> Check {
        return [v](const FakeArg& a) { return a.raw != 0 && a.double_target == v; };
    };
    // The raw argument itself must equal v. A few calls pass an integer directly: the sensor
    // index, the camera mode, and the mode-string index and length.
    auto value = [](int32_t v) -> Check { return [v](const FakeArg& a) { return a.raw == v; }; };

    // The codes run from 1 to 38 and then from 43 to 50. A call mapped to a neighbouring code
    // fails its own case. For SetDAC, 0xFFFFFFF0 read as int32 is -16, so the unsigned bits must
    // arrive unchanged.
    const Case cases[] = {
        {"GetPixelSize", [&] { return ZEBGetPixelSize(h, &d1, &d2); }, 1, {is(&d1), is(&d2)}},
        {"GetArrayArea",
         [&] { return ZEBGetArrayArea(h, &i1, &i2, &i3, &i4); },
         2,
         {is(&i1), is(&i2), is(&i3), is(&i4)}},
        {"GetVisibleArea",
         [&] { return ZEBGetVisibleArea(h, &i1, &i2, &i3, &i4); },
         3,
         {is(&i1), is(&i2), is(&i3), is(&i4)}},
        {"SetExposureTime", [&] { return ZEBSetExposureTime(h, 1500); }, 4, {points_to(1500)}},
        {"SetImageArea",
         [&] { return ZEBSetImageArea(h, 1, 2, 300, 400); },
         5,
         {points_to(1), points_to(2), points_to(300), points_to(400)}},
        {"SetHBin", [&] { return ZEBSetHBin(h, 2); }, 6, {points_to(2)}},
        {"SetVBin", [&] { return ZEBSetVBin(h, 3); }, 7, {points_to(3)}},
        {"SetFrameType", [&] { return ZEBSetFrameType(h, 1); }, 8, {points_to(1)}},
        {"CancelExposure", [&] { return ZEBCancelExposure(h); }, 9, {}},
        {"GetExposureStatus", [&] { return ZEBGetExposureStatus(h, &i1); }, 10, {is(&i1)}},
        {"SetTemperature", [&] { return ZEBSetTemperature(h, -12.5); }, 11, {points_to_d(-12.5)}},
        {"GetTemperature", [&] { return ZEBGetTemperature(h, &d1); }, 12, {is(&d1)}},
        {"GrabRow", [&] { return ZEBGrabRow(h, row, 4); }, 13, {is(row), points_to(4)}},
        {"ExposeFrame", [&] { return ZEBExposeFrame(h); }, 14, {}},
        {"FlushRow", [&] { return ZEBFlushRow(h, 10, 2); }, 15, {points_to(10), points_to(2)}},
        {"SetNFlushes", [&] { return ZEBSetNFlushes(h, 4); }, 16, {points_to(4)}},
        {"SetBitDepth", [&] { return ZEBSetBitDepth(h, 0); }, 17, {points_to(0)}},
        {"ReadIOPort", [&] { return ZEBReadIOPort(h, &i1); }, 18, {is(&i1)}},
        {"WriteIOPort", [&] { return ZEBWriteIOPort(h, 0x5A); }, 19, {points_to(0x5A)}},
        {"ConfigureIOPort", [&] { return ZEBConfigureIOPort(h, 0x0F); }, 20, {points_to(0x0F)}},
        {"ControlShutter", [&] { return ZEBControlShutter(h, 1); }, 21, {points_to(1)}},
        {"ControlBackgroundFlush",
         [&] { return ZEBControlBackgroundFlush(h, 1); },
         22,
         {points_to(1)}},
        {"SetDAC",
         [&] { return ZEBSetDAC(h, 0xFFFFFFF0u); },
         23,
         {points_to(int32_t(0xFFFFFFF0u))}},
        {"SetFilterPos", [&] { return ZEBSetFilterPos(h, 5); }, 24, {points_to(5)}},
        {"GetFilterPos", [&] { return ZEBGetFilterPos(h, &i1); }, 25, {is(&i1)}},
        {"GetStepsRemaining", [&] { return ZEBGetStepsRemaining(h, &i1); }, 26, {is(&i1)}},
        {"GetFilterCount", [&] { return ZEBGetFilterCount(h, &i1); }, 27, {is(&i1)}},
        {"StepMotor", [&] { return ZEBStepMotor(h, -200); }, 28, {points_to(-200)}},
        {"StepMotorAsync", [&] { return ZEBStepMotorAsync(h, 300); }, 29, {points_to(300)}},
        {"GetStepperPosition", [&] { return ZEBGetStepperPosition(h, &i1); }, 30, {is(&i1)}},
        {"GetFocuserExtent", [&] { return ZEBGetFocuserExtent(h, &i1); }, 31, {is(&i1)}},
        {"ReadTemperature", [&] { return ZEBReadTemperature(h, 1, &d1); }, 32, {value(1), is(&d1)}},
        {"HomeFocuser", [&] { return ZEBHomeFocuser(h); }, 33, {}},
        {"HomeDevice", [&] { return ZEBHomeDevice(h); }, 34, {}},
        {"GetCoolerPower", [&] { return ZEBGetCoolerPower(h, &d1); }, 35, {is(&d1)}},
        {"SetCameraMode", [&] { return ZEBSetCameraMode(h, 3); }, 36, {value(3)}},
        {"GetCameraModeString",
         [&] { return ZEBGetCameraModeString(h, 2, text, 8); },
         37,
         {value(2), is(text), value(8)}},
        {"GetCameraMode", [&] { return ZEBGetCameraMode(h, &i1); }, 38, {is(&i1)}},
        {"SetTDI", [&] { return ZEBSetTDI(h, 250, 1); }, 43, {points_to(250), points_to(1)}},
        {"GetDeviceStatus", [&] { return ZEBGetDeviceStatus(h, &status); }, 44, {is(&status)}},
        {"StartVideoMode", [&] { return ZEBStartVideoMode(h); }, 45, {}},
        {"StopVideoMode", [&] { return ZEBStopVideoMode(h); }, 46, {}},
        {"GrabVideoFrame",
         [&] { return ZEBGrabVideoFrame(h, row, 8); },
         47,
         {is(row), points_to(8)}},
        {"EndExposure", [&] { return ZEBEndExposure(h); }, 48, {}},
        {"TriggerExposure", [&] { return ZEBTriggerExposure(h); }, 49, {}},
        {"SetFanSpeed", [&] { return ZEBSetFanSpeed(h, 2); }, 50, {points_to(2)}},
    };
    // The size is pinned at 46, so a case dropped from the table is noticed.
    ASSERT_EQ(std::size(cases), 46u);

    // The result is decremented before each case, so the cases get -101, -102 and so on. A call
    // that returns a constant, or another call's result, then fails the comparison.
    int driver_result = -100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriver::calls.clear();
        FakeDriver::result = --driver_result;
        EXPECT_EQ(c.call(), driver_result) << "the driver's result comes back unchanged";
        // Exactly one command must be recorded, and this is checked before calls[0] is read.
        ASSERT_EQ(FakeDriver::calls.size(), 1u);
        const FakeCommand& call = FakeDriver::calls[0];
        EXPECT_EQ(call.handle, h);
        EXPECT_EQ(call.code, c.code);
        // The count must match before args is indexed. This also catches extra or missing
        // arguments.
        ASSERT_EQ(call.count, int(c.args.size()));
        for (size_t i = 0; i < c.args.size(); ++i)
            EXPECT_TRUE(c.args[i](call.args[i])) << "argument " << i;
    }

    // And each refuses a bad handle under its own name without reaching a driver.
    LogCapture log;
    FakeDriver::calls.clear();
    // 32 is out of range, so the expected warning is the "out of range" one rather than the "NULL
    // device" one.
    h = 32;
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(c.call(), ZEB_ERR_INVALID);
        // Each refusal must log exactly one WARN line, tagged "[ZEB" plus the case name. This is
        // why the case names leave out the ZEB prefix.
        EXPECT_EQ(log.messages("WARN"),
                  std::vector<std::string>{std::string("[ZEB") + c.name +
                                           "] Attempt to use a device out of range (32)"});
    }
    EXPECT_TRUE(FakeDriver::calls.empty());
    h = 1;
}

TEST_F(Dispatch, DeviceStatusIsPresetToUnknown)
{
    uint32_t status = 0x12345678;
    FakeDriver::result = ZEB_ERR_IO;  // the fake never writes the status
    EXPECT_EQ(ZEBGetDeviceStatus(h, &status), ZEB_ERR_IO);
    // Even though the driver failed, the result holds the unknown status, so it was written before
    // dispatch.
    EXPECT_EQ(status, ZEB_CAMERA_STATUS_UNKNOWN);

    status = 7;
    // A refused handle returns before the preset, which shows the preset happens after the handle
    // check.
    EXPECT_EQ(ZEBGetDeviceStatus(5, &status), ZEB_ERR_INVALID);
    EXPECT_EQ(status, 7u) << "a bad handle leaves the result alone";
}

}  // namespace
