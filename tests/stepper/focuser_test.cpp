// Focusers through the public API, classic and self-describing, on every
// line: extent, position, homing, the temperature channels and the external
// probe, and the position the simulated cameras see.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "stepper_line.h"

namespace {

// The focuser tests on each line that every_line() returns; the suite is instantiated at the end
// of the file.
class Focuser : public StepperLine {};

TEST_P(Focuser, SelfDescribingFocuserTellsItsExtentAndSensors)
{
    const zeb_handle h = open("focuser", R"({"name": "ZFC-60", "firmware": "0x8042",
        "extent": 60000, "position": 50000, "temperatures": [12.5, -3.25]})");
    int32_t extent = 0;
    ASSERT_EQ(ZEBGetFocuserExtent(h, &extent), 0);
    EXPECT_EQ(extent, 60000);                       // the 4-byte form: more than 16 bits
    // Opening has already read the extent, so asking for it sends nothing.
    EXPECT_EQ(sent(), std::vector<std::string>{});  // kept since open
    EXPECT_EQ(position(h), 50000);
    // A self-describing focuser's position is one request, word 6000 with 4 bytes written, as
    // sent() renders it.
    EXPECT_EQ(sent(), std::vector<std::string>{"6000/4"});
    char model[64];
    ASSERT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "ZFC-60");

    // Two sensors: channels 0, 1 and 2.
    const double expected[] = {12.5, 12.5, -3.25};
    // With two sensors, channels 0 and 1 both read the first sensor and channel 2 reads the
    // second, as the expected table lists.
    for (int32_t channel = 0; channel <= 2; ++channel) {
        double degrees = 0;
        ASSERT_EQ(ZEBReadTemperature(h, channel, &degrees), 0) << channel;
        EXPECT_EQ(degrees, expected[channel]) << channel;
    }
    EXPECT_TRUE(log.has("INFO", "Temperature: -3.250000"));
    log.clear();
    double degrees = 99;
    // Channel 3 is one past the last channel of a two-sensor device.
    EXPECT_EQ(ZEBReadTemperature(h, 3, &degrees), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "Device has 2 channels, 3 channel requested."));
    // A negative channel would turn the request into another one.
    EXPECT_EQ(ZEBReadTemperature(h, -1, &degrees), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "Device has 2 channels, -1 channel requested."));
    // A refused channel leaves the output untouched, and the emptied log shows that no request
    // went to the device for either refusal.
    EXPECT_EQ(degrees, 99);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_P(Focuser, OlderFirmwareSpeaksTheTwoByteForms)
{
    zeb_handle h = -1;
    ASSERT_EQ(try_open("focuser", R"({"firmware": "0x8031", "extent": 2000, "position": 1500,
        "temperatures": [20]})",
                       &h),
              0);
    // The opening exchanges of firmware 0x8031. A serial line sends one more 8000 before them,
    // from its own probe.
    std::vector<std::string> opening = {"8000", "8001", "8002", "8006", "800a", "8009", "8003"};
    if (!usb())
        opening.insert(opening.begin(), "8000");  // the connection's probe
    EXPECT_EQ(sent(), opening);
    int32_t extent = 0;
    ASSERT_EQ(ZEBGetFocuserExtent(h, &extent), 0);
    EXPECT_EQ(extent, 2000);
    log.clear();
    EXPECT_EQ(position(h), 1500);
    // Older firmware reads the position as two two-byte requests, 6000 and 6001, where the
    // self-describing form sends a single 6000/4.
    EXPECT_EQ(sent(), (std::vector<std::string>{"6000", "6001"}));
    log.clear();
    int32_t remaining = -1;
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"7000"});
}

// The time limit counts a reported rate of 0 as one step a second. 300 steps may therefore take
// 300 + 2 seconds, well beyond the 3 simulated seconds the motor needs at 100 steps a second.
TEST_P(Focuser, NoSteppingRateCountsAsOneStepASecond)
{
    // The motor steps 100 times a second, but the device reports 0.
    zeb_handle h = -1;
    ASSERT_EQ(try_open("focuser", R"({"extent": 7000, "position": 0, "rate": 100,
        "reported_rate": 0})",
                       &h),
              0);
    EXPECT_TRUE(log.has("INFO", "Extent: 7000 Steps/sec: 0 Temp Sensors: 1"));
    log.clear();
    ASSERT_EQ(ZEBStepMotor(h, 300), 0);
    EXPECT_FALSE(log.contains("A device timeout has occurred."));
    EXPECT_EQ(position(h), 300);
    ASSERT_EQ(ZEBHomeFocuser(h), 0);
    EXPECT_EQ(position(h), 0);
}

TEST_P(Focuser, OpeningTellsWhatWasFound)
{
    // The rate and extent given here appear in the logged summary. The firmware that the
    // description leaves out is logged as 0x8030.
    ASSERT_EQ(try_open("focuser", R"({"name": "ZFC-2", "rate": 250, "extent": 9000,
        "temperatures": [20, 21]})"),
              0);
    EXPECT_TRUE(logged_in_order({"New version of hardware found.", "Internal FW Rev: 0x8030",
                                 "Extent: 9000 Steps/sec: 250 Temp Sensors: 2", "Found 'ZFC-2'"}));
}

TEST_P(Focuser, StepsMoveItAndItsPositionIsPublished)
{
    const zeb_handle h = open("focuser", R"({"extent": 7000, "position": 3500, "rate": 500})");
    // On USB the name is "zebfoc0.position"; on serial it is "COM1.position".
    const std::string quantity = published("focuser", "position");
    EXPECT_EQ(sim::quantity(quantity), 3500.0);
    ASSERT_EQ(ZEBStepMotor(h, 500), 0);
    EXPECT_EQ(position(h), 4000);
    EXPECT_EQ(sim::quantity(quantity), 4000.0);
    ASSERT_EQ(ZEBStepMotor(h, -1000), 0);
    EXPECT_EQ(position(h), 3000);
    // It stops at its ends.
    ASSERT_EQ(ZEBStepMotor(h, 4095), 0);
    EXPECT_EQ(position(h), 7000);
    ASSERT_EQ(ZEBHomeFocuser(h), 0);
    EXPECT_EQ(position(h), 0);
    // Homing republishes the quantity as 0.
    EXPECT_EQ(sim::quantity(quantity), 0.0);
}

TEST_P(Focuser, ClassicFocuserAnswersHomeOnceItIsThere)
{
    const zeb_handle h = open("focuser", R"({"hwtype": 7, "position": 3500})");
    int32_t extent = 0;
    ASSERT_EQ(ZEBGetFocuserExtent(h, &extent), 0);
    EXPECT_EQ(extent, 7000);  // firmware low byte 48
    // 35 simulated seconds at 100 steps a second; one request waits for them.
    ASSERT_EQ(ZEBHomeFocuser(h), 0);
    // The home request is the single word f000, with no polling sent afterwards.
    EXPECT_EQ(sent(), std::vector<std::string>{"f000"});
    EXPECT_TRUE(log.has("INFO", "Home filter wheel/focuser."));
    EXPECT_EQ(position(h), 0);
    uint32_t status = 0;
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_FILTER_STATUS_LEGACY);
}

TEST_P(Focuser, ClassicFocuserSensorsFollowTheFirmware)
{
    // Below 48: no sensor, 2100 steps.
    zeb_handle h = open("focuser", R"({"hwtype": 7, "firmware": "0x802F"})");
    int32_t extent = 0;
    ASSERT_EQ(ZEBGetFocuserExtent(h, &extent), 0);
    EXPECT_EQ(extent, 2100);
    double degrees = 0;
    EXPECT_EQ(ZEBReadTemperature(h, 0, &degrees), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "This device does not support temperature reading."));
    ZEBClose(h);

    // 48: one sensor, in 256ths of a degree.
    h = open("focuser", R"({"hwtype": 7, "firmware": "0x8030", "temperatures": [-7.75]})");
    // With one sensor, channels 0 and 1 both give its reading; channel 2 is refused.
    for (int32_t channel : {0, 1}) {
        ASSERT_EQ(ZEBReadTemperature(h, channel, &degrees), 0);
        EXPECT_EQ(degrees, -7.75);
    }
    EXPECT_EQ(ZEBReadTemperature(h, 2, &degrees), ZEB_ERR_INVALID);
    ZEBClose(h);

    // Below -45 degrees the reading is refused, without a message.
    h = open("focuser", R"({"hwtype": 7, "firmware": "0x8030", "temperatures": [-50]})");
    EXPECT_EQ(ZEBReadTemperature(h, 0, &degrees), ZEB_ERR_INVALID);
    // The converted value still reaches the output, but the result is an error and no warning is
    // logged.
    EXPECT_EQ(degrees, -50.0);
    EXPECT_EQ(log.messages("WARN"), std::vector<std::string>{});
}

// A float as the probe sends it, and what the driver makes of it.
double as_float(double v) { return double(float(v)); }

TEST_P(Focuser, ExternalProbeSendsItsReadingAndCalibration)
{
    // These must match the coefficients in the description below, lowest power first.
    const double c[7] = {-40.0, 0.02, 1.5e-6, -2.0e-10, 3.0e-14, 0, 0};
    const zeb_handle h = open("focuser", R"({"hwtype": 7, "firmware": "0x8031",
        "probe": {"raw": 1234, "coefficients": [-40.0, 0.02, 1.5e-6, -2.0e-10, 3.0e-14, 0, 0]}})");
    double expected = 0;
    // Horner's rule from c6 down to c0 at the raw value 1234, with each coefficient rounded to
    // float as the probe sends it.
    for (int i = 6; i >= 0; --i) {
        // A stored zero is decoded as 2^-127, not 0.
        const double ci = c[i] == 0 ? std::ldexp(1.0, -127) : as_float(c[i]);
        expected = expected * 1234 + ci;
    }
    // Each of channels 0 to 2 gives the probe's reading.
    for (int32_t channel = 0; channel <= 2; ++channel) {
        double degrees = 0;
        ASSERT_EQ(ZEBReadTemperature(h, channel, &degrees), 0) << channel;
        EXPECT_NEAR(degrees, expected, 1e-9) << channel;
    }
    // Term by term the value is -40 + 24.68 + 2.284 - 0.376 + 0.070, about -13.342.
    EXPECT_NEAR(expected, -13.342119, 0.001);
    EXPECT_EQ(ZEBReadTemperature(h, 3, &expected), ZEB_ERR_INVALID);
}

TEST_P(Focuser, ExternalProbeNotPluggedIn)
{
    const zeb_handle h =
        open("focuser", R"({"hwtype": 7, "firmware": "0x8031", "probe": {"plugged": false}})");
    double degrees = 0;
    // Channel 2 is refused with a warning, yet the output is still set, to a value below -45.
    EXPECT_EQ(ZEBReadTemperature(h, 2, &degrees), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "External sensor not plugged in."));
    EXPECT_LT(degrees, -45.0);
}

TEST_P(Focuser, WheelCommandsAreNotAFocusers)
{
    const zeb_handle h = open("focuser", "{}");
    int32_t value = 0;
    EXPECT_EQ(ZEBSetFilterPos(h, 1), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetFilterPos(h, &value), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetFilterCount(h, &value), ZEB_ERR_INVALID);
    // The extent and status calls also refuse a null output pointer.
    EXPECT_EQ(ZEBGetFocuserExtent(h, nullptr), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetDeviceStatus(h, nullptr), ZEB_ERR_INVALID);
    // None of the refused calls reach the device.
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// Each line makes a separate instance, named by line_name.
INSTANTIATE_TEST_SUITE_P(Lines, Focuser, ::testing::ValuesIn(every_line()), line_name);

}  // namespace
