// The controls of both USB families through the public API against the
// simulated cameras: what each sends (or refuses to), and what the camera
// answers: temperatures, cooler, modes, bins, areas, firmware gates, the I/O
// port and TDI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "libzeb/base/errors.h"
#include "sim/sim.h"

namespace {

// Device fields giving the camera a serial number; Product10SetModeNeedsFirmware0x0101 shows how
// that changes a product-10 camera on release 0x0100.
const std::string serial = R"(, "serial": "C1")";
// A 100 by 80 sensor, all of it visible, with hardware revision 0x0201.
const std::string small = R"(, "hwrev": "0x0201", "array": [100, 80], "visible": [0, 0, 100, 80])";

// The fixture's open() can be called again within a test to describe another camera, as several
// tests here do.
class Controls : public CameraTest {};

TEST_F(Controls, Product10TemperaturesAreFixedPointDegrees)
{
    open(camera_description(10, "0x0220", small + R"(, "cooler": {"max_delta": 50})", serial));
    // -20.5 times 256 is -5248, which as an unsigned 16-bit value is 60288, 0xEB80, sent high byte
    // first after the command bytes 00 09.
    EXPECT_EQ(ZEBSetTemperature(h, -20.5), 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:01 len:0004 : 00 09 eb 80 "});
    EXPECT_TRUE(log.has("INFO", "Got 60288 from camera.")) << "0xEB80, as the camera echoes it";
    // An hour of simulated time lets the sensor settle at the set point before it is read.
    wait(3600);
    log.clear();
    double t = 0;
    EXPECT_EQ(ZEBGetTemperature(h, &t), 0);
    EXPECT_EQ(t, -20.5);
    // Exactly one reply on endpoint 0x81 answers the reading, and its first two bytes carry the
    // temperature in the same fixed-point form.
    const auto replies = reads(0x81);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].substr(0, 27), "IOR ep:81 len:000e : eb 80 ");
    // The primary channel reads the same value as ZEBGetTemperature.
    EXPECT_EQ(ZEBReadTemperature(h, ZEB_TEMPERATURE_PRIMARY, &t), 0);
    EXPECT_EQ(t, -20.5);
}

TEST_F(Controls, Product10CoolerApproachesItsSetPoint)
{
    open(camera_description(
        10, "0x0220",
        small + R"(, "cooler": {"ambient": 20, "max_delta": 40, "time_constant": 10})", serial));
    struct Reading {
        double temperature, secondary, power;
    };
    // Reads both temperature channels and the cooler power together; each call must succeed.
    auto read = [this] {
        Reading r{};
        EXPECT_EQ(ZEBReadTemperature(h, ZEB_TEMPERATURE_PRIMARY, &r.temperature), 0);
        EXPECT_EQ(ZEBReadTemperature(h, ZEB_TEMPERATURE_SECONDARY, &r.secondary), 0);
        EXPECT_EQ(ZEBGetCoolerPower(h, &r.power), 0);
        return r;
    };
    Reading r = read();
    // Before any set point the sensor sits at ambient with the cooler off.
    EXPECT_EQ(r.temperature, 20.0);
    EXPECT_EQ(r.power, 0);
    ASSERT_EQ(ZEBSetTemperature(h, -10), 0);
    wait(10);  // one time constant: 63 % of the way
    r = read();
    // From 20 toward -10 is 30 degrees; after one time constant 30/e, about 11.04, is left, so the
    // sensor reads about 1.04, within one 1/256-degree step.
    EXPECT_NEAR(r.temperature, -10 + 30 / 2.718281828, 1.0 / 256);
    EXPECT_EQ(r.power, 100) << "pulling down at full power";
    EXPECT_EQ(r.secondary, 25) << "the heat sink warms with the cooler's power";
    wait(1000);
    r = read();
    // After a hundred time constants it holds the set point.
    EXPECT_EQ(r.temperature, -10);
    EXPECT_EQ(r.power, 75) << "holding 30 degrees below ambient of the 40 it can";
    // Asked for more than it can, it goes as far as it can.
    ASSERT_EQ(ZEBSetTemperature(h, -50), 0);
    wait(1000);
    r = read();
    // A max_delta of 40 below an ambient of 20 stops it at -20, at full power.
    EXPECT_EQ(r.temperature, -20);
    EXPECT_EQ(r.power, 100);

    double untouched = 7;
    // Channel 2 is not a channel; the refused read must leave the caller's value alone.
    EXPECT_EQ(ZEBReadTemperature(h, 2, &untouched), ZEB_ERR_INVALID);
    EXPECT_EQ(untouched, 7);
}

// A cooler that warms the sensor works in reverse: its power is a signed
// number.
TEST_F(Controls, Product10CoolerPowerIsSigned)
{
    open(camera_description(
        10, "0x0220", small + R"(, "cooler": {"ambient": 20, "max_heat": 10, "time_constant": 10})",
        serial));
    // Five degrees above ambient, within the 10 that max_heat allows.
    ASSERT_EQ(ZEBSetTemperature(h, 25), 0);
    wait(10);
    log.clear();
    double power = 0;
    EXPECT_EQ(ZEBGetCoolerPower(h, &power), 0);
    // Heating at full power reads as -100.
    EXPECT_EQ(power, -100);
    const auto replies = reads(0x81);
    ASSERT_EQ(replies.size(), 1u);
    // The logged reply starts with a 21-character header and each byte takes three characters, so
    // byte 4 begins at 21 + 12; ff 9c is -100 as a 16-bit two's-complement value.
    EXPECT_EQ(replies[0].substr(21 + 4 * 3, 6), "ff 9c ") << "bytes 4-5 as the camera sent them";
    wait(1000);
    EXPECT_EQ(ZEBGetCoolerPower(h, &power), 0);
    EXPECT_EQ(power, -50) << "holding 5 degrees above ambient of the 10 it can";
}

TEST_F(Controls, Product2TemperaturesAreAdValues)
{
    // A linear calibration from AD value to degrees.
    const std::string calibrated =
        small + R"(, "calibration": {"slope": 0.32444959443800697, "intercept": -52.5681})";
    open(camera_description(2, "0x0201", calibrated));
    // (-10 + 52.5681) / 0.32445 is about 131.2, sent as the whole number 131, 0x83, after the
    // command bytes 01 04.
    EXPECT_EQ(ZEBSetTemperature(h, -10.0), 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:02 len:0004 : 01 04 00 83 "});
    EXPECT_EQ(messages("INFO"),
              std::vector<std::string>{"Temperature slope, intercept, AD val, -10.000000 0.324450 "
                                       "-52.568100 131"});
    wait(3600);
    log.clear();
    double t = 0;
    EXPECT_EQ(ZEBGetTemperature(h, &t), 0);
    // The calibration came as 32-bit floats.
    EXPECT_EQ(t, 131 * record()->temp_slope + record()->temp_intercept);
    EXPECT_NEAR(t, -10.0652, 1e-4);
    // The reading comes back on endpoint 0x82 as the two-byte AD value.
    EXPECT_EQ(reads(0x82).at(0).substr(0, 27), "IOR ep:82 len:0002 : 00 83 ");
    // The second channel is not the camera's: 0.0.
    EXPECT_EQ(ZEBReadTemperature(h, ZEB_TEMPERATURE_SECONDARY, &t), 0);
    EXPECT_EQ(t, 0.0);
    // No cooler power, and firmware before 0x0200 takes no set point.
    t = 5;
    EXPECT_EQ(ZEBGetCoolerPower(h, &t), ZEB_ERR_NOT_SUPPORTED);
    EXPECT_EQ(t, 0.0);
    // A product-2 camera on firmware 0x0150: the set point is accepted, but nothing is sent.
    open(camera_description(2, "0x0150", R"(, "model_id": 6)"));
    EXPECT_EQ(ZEBSetTemperature(h, -10.0), 0);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Controls, SetPointsNoCameraCanMeanAreRefused)
{
    open(camera_description(10, "0x0220", small, serial));
    // Values no 16-bit field can hold, and NaN, are refused before anything is sent.
    for (double t : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ZEBSetTemperature(h, t), ZEB_ERR_INVALID) << t;
    // The request carries degrees in a signed 16-bit field with 8 fraction
    // bits: a set point beyond it would wrap into another one (+200 degrees
    // would go out as -56).
    for (double t : {200.0, 1000.0, 128.0, -128.004, -300.0})
        EXPECT_EQ(ZEBSetTemperature(h, t), ZEB_ERR_INVALID) << t;
    // None of the refused set points reached the camera.
    EXPECT_TRUE(requests().empty());
    // Its ends are sent as they are.
    const struct {
        double degrees;
        const char* sent;
    } ends[] = {
        {127.999, "IOW ep:01 len:0004 : 00 09 7f ff "},
        {-128.0, "IOW ep:01 len:0004 : 00 09 80 00 "},
        {-128.0039, "IOW ep:01 len:0004 : 00 09 80 00 "},  // truncated toward zero
    };
    // 127.999 times 256 is 32767.7, truncated to 32767, 0x7fff; -128 gives -32768, 0x8000;
    // -128.0039 gives -32768.998, which truncation brings back to -32768, while -128.004 gives
    // -32769.02 and is refused above.
    for (const auto& e : ends) {
        log.clear();
        EXPECT_EQ(ZEBSetTemperature(h, e.degrees), 0) << e.degrees;
        EXPECT_EQ(requests(), std::vector<std::string>{e.sent}) << e.degrees;
    }
}

TEST_F(Controls, CoolerPowerOfFirmware0x0100IsNotReported)
{
    // Firmware 0x0100 without a serial; the refusal comes without asking the camera, and the
    // output is zeroed.
    open(camera_description(10, "0x0100", small));
    double power = 5;
    EXPECT_EQ(ZEBGetCoolerPower(h, &power), ZEB_ERR_NOT_SUPPORTED);
    EXPECT_EQ(power, 0.0);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Controls, ImageAreas)
{
    // On firmware 0x0201 with hardware 0x0101, x 1001 is refused at bin 1 but taken at bin 2, and
    // y 801 is refused; release 0x0300 or hardware 0x0201 takes x 1001 at bin 1; a negative corner
    // logs FAIL on both products; product 10 takes 5000 by 5000.
    struct Case {
        int product;
        const char* release;
        const char* hwrev;
        int32_t hbin;
        int32_t area[4];
        int result;
        const char* level;  // of the line logged
        const char* line;
    } cases[] = {
        // Old product-2 cameras cannot read beyond their binned visible area.
        {2,
         "0x0201",
         "0x0101",
         1,
         {0, 0, 1001, 10},
         ZEB_ERR_INVALID,
         "WARN",
         "Area out of bounds: (   0,   0),(1001,  10)"},
        {2,
         "0x0201",
         "0x0101",
         2,
         {0, 0, 1001, 10},
         0,
         "INFO",
         "Setting image area to: (   0,   0),(1001,  10)"},
        {2,
         "0x0201",
         "0x0101",
         1,
         {0, 0, 1000, 801},
         ZEB_ERR_INVALID,
         "WARN",
         "Area out of bounds: (   0,   0),(1000, 801)"},
        {2,
         "0x0300",
         "0x0101",
         1,
         {0, 0, 1001, 10},
         0,
         "INFO",
         "Setting image area to: (   0,   0),(1001,  10)"},
        {2,
         "0x0201",
         "0x0201",
         1,
         {0, 0, 1001, 10},
         0,
         "INFO",
         "Setting image area to: (   0,   0),(1001,  10)"},
        // A negative corner, on every camera.
        {2,
         "0x0300",
         "0x0201",
         1,
         {-1, 0, 10, 10},
         ZEB_ERR_INVALID,
         "FAIL",
         "Area out of bounds: (  -1,   0),(  10,  10)"},
        {10,
         "0x0220",
         "0x0201",
         1,
         {0, -1, 10, 10},
         ZEB_ERR_INVALID,
         "FAIL",
         "Area out of bounds: (   0,  -1),(  10,  10)"},
        {10,
         "0x0220",
         "0x0201",
         1,
         {0, 0, 5000, 5000},
         0,
         "INFO",
         "Setting image area to: (   0,   0),(5000,5000)"},
    };
    // Each case opens a fresh 1000 by 800 camera and sets the horizontal bin before trying the
    // area.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.release) + " " + c.hwrev + " " + c.line);
        open(camera_description(c.product, c.release,
                                std::string(R"(, "hwrev": ")") + c.hwrev +
                                    R"(", "array": [1000, 800], "visible": [0, 0, 1000, 800])",
                                serial));
        ASSERT_EQ(ZEBSetHBin(h, c.hbin), 0);
        // Copied before the call so that a refused area can be compared whole with the record
        // afterwards.
        const zeb_area before = record()->image_area;
        log.clear();
        EXPECT_EQ(ZEBSetImageArea(h, c.area[0], c.area[1], c.area[2], c.area[3]), c.result);
        // Exactly one line of the case's level is logged, each coordinate printed four characters
        // wide.
        EXPECT_EQ(messages(c.level), std::vector<std::string>{c.line});
        const zeb_area after = record()->image_area;
        if (c.result == 0) {
            EXPECT_EQ(std::vector<int32_t>({after.ul_x, after.ul_y, after.lr_x, after.lr_y}),
                      std::vector<int32_t>(c.area, c.area + 4));
            // Product 2 is told the corner at once.
            EXPECT_EQ(requests().size(), c.product == 2 ? 1u : 0u);
        } else {
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
            EXPECT_TRUE(requests().empty());
        }
    }
}

TEST_F(Controls, BinRanges)
{
    struct Case {
        int product;
        int32_t bin;
        int result;
    } cases[] = {{2, 1, 0},
                 {2, 16, 0},
                 {2, 17, ZEB_ERR_INVALID},
                 {2, 0, ZEB_ERR_INVALID},
                 {10, 255, 0},
                 {10, 1, 0},
                 {10, 256, ZEB_ERR_INVALID},
                 {10, 0, ZEB_ERR_INVALID},
                 {10, -1, ZEB_ERR_INVALID}};
    // Product 2 takes bins 1 to 16, product 10 bins 1 to 255; each case opens a fresh camera.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.product) + " bin " + std::to_string(c.bin));
        open(camera_description(c.product, "0x0220", small, serial));
        // Vertical bin 3 comes first, so the product-2 request must carry it next to the new
        // horizontal factor, and a refused vertical bin shows by leaving 3.
        ASSERT_EQ(ZEBSetVBin(h, 3), 0);
        log.clear();
        EXPECT_EQ(ZEBSetHBin(h, c.bin), c.result);
        // A refused bin keeps the default of 1.
        EXPECT_EQ(record()->hbin, c.result == 0 ? c.bin : 1);
        if (c.product == 2 && c.result == 0) {
            // The new horizontal factor with the vertical one in force.
            char expected[64];
            // Command bytes 01 06, then the horizontal and the vertical factor, each as two bytes
            // high byte first.
            std::snprintf(expected, sizeof expected, "IOW ep:02 len:0006 : 01 06 00 %02x 00 03 ",
                          c.bin);
            EXPECT_EQ(requests(), std::vector<std::string>{expected});
        } else {
            EXPECT_TRUE(requests().empty());
        }
        EXPECT_EQ(ZEBSetVBin(h, c.bin), c.result);
        EXPECT_EQ(record()->vbin, c.result == 0 ? c.bin : 3);
    }
}

TEST_F(Controls, ExposureTimeAndBitDepth)
{
    open(camera_description(2, "0x0210", small));
    // 70000 is 0x00011170, sent as four bytes high byte first after 01 08.
    EXPECT_EQ(ZEBSetExposureTime(h, 70000), 0);
    EXPECT_EQ(requests(),
              std::vector<std::string>{"IOW ep:02 len:0008 : 01 08 00 00 00 01 11 70 "});
    EXPECT_EQ(record()->exposure, 70000);
    // Product 2 refuses both depths.
    EXPECT_EQ(ZEBSetBitDepth(h, ZEB_BIT_DEPTH_8), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBSetBitDepth(h, ZEB_BIT_DEPTH_16), ZEB_ERR_INVALID);

    open(camera_description(10, "0x0220", small, serial));
    // Product 10 takes even a negative time without checking or sending it.
    EXPECT_EQ(ZEBSetExposureTime(h, -5), 0);
    EXPECT_EQ(record()->exposure, -5) << "stored as given, sent with the next exposure";
    // Product 10 refuses 16 bits although its record already holds 16, and the refusal logs no
    // FAIL line.
    EXPECT_EQ(ZEBSetBitDepth(h, ZEB_BIT_DEPTH_16), ZEB_ERR_INVALID);
    EXPECT_EQ(record()->bit_depth, ZEB_BIT_DEPTH_16);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(messages("FAIL").empty());
}

TEST_F(Controls, FirmwareGates)
{
    using Call = int32_t (*)(zeb_handle);
    // Captureless lambdas converted to Call so that the cases can hold either control.
    const Call background_flush = [](zeb_handle x) {
        return ZEBControlBackgroundFlush(x, ZEB_BGFLUSH_ON);
    };
    const Call fan = [](zeb_handle x) { return ZEBSetFanSpeed(x, 200); };
    struct Case {
        const char* what;
        int product;
        const char* release;
        Call call;
        int result;
        std::vector<std::string> sent;
        const char* warning;
    } cases[] = {
        {"background flush",
         10,
         "0x010F",
         background_flush,
         ZEB_ERR_NOT_SUPPORTED,
         {},
         "Background flush commanded on early firmware."},
        {"background flush",
         10,
         "0x0110",
         background_flush,
         0,
         {"IOW ep:01 len:0004 : 00 0b 00 01 "},
         nullptr},
        {"background flush",
         2,
         "0x02FF",
         background_flush,
         ZEB_ERR_NOT_SUPPORTED,
         {},
         "Background flush commanded on early firmware."},
        {"background flush",
         2,
         "0x0300",
         background_flush,
         0,
         {"IOW ep:02 len:0004 : 01 14 00 01 "},
         nullptr},
        {"fan",
         10,
         "0x0121",
         fan,
         ZEB_ERR_NOT_SUPPORTED,
         {},
         "Fan speed control with early firmware."},
        {"fan", 10, "0x0122", fan, 0, {"IOW ep:01 len:0004 : 00 16 00 c8 "}, nullptr},
        {"fan", 2, "0x0300", fan, ZEB_ERR_NOT_SUPPORTED, {}, nullptr},
    };
    // A fresh camera per case: product 10 takes background flush from 0x0110 and fan speed from
    // 0x0122, product 2 takes flush from 0x0300 and no fan speed at all, and only early firmware
    // draws a warning.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.product) + " " + c.release);
        open(camera_description(c.product, c.release, small, serial));
        EXPECT_EQ(c.call(h), c.result);
        EXPECT_EQ(requests(), c.sent);
        EXPECT_EQ(messages("WARN"),
                  c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
    // The camera keeps the fan speed it was given; a code that is no flush
    // code is refused.
    EXPECT_EQ(ZEBControlBackgroundFlush(h, 2), ZEB_ERR_INVALID);
    open(camera_description(10, "0x0122", small, serial));
    // 1234 does not fit in one byte, yet the camera's fan_speed quantity reads it whole.
    EXPECT_EQ(ZEBSetFanSpeed(h, 1234), 0);
    EXPECT_EQ(sim::quantity("zebcam0.fan_speed"), 1234.0);
}

TEST_F(Controls, Shutter)
{
    open(camera_description(10, "0x0220", small, serial));
    // Product 10 sends 00 0a followed by 01 to open and 00 to close.
    EXPECT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_OPEN), 0);
    EXPECT_EQ(ZEBControlShutter(h, ZEB_SHUTTER_CLOSE), 0);
    // 16 is not a shutter code for product 10, and nothing is sent for it.
    EXPECT_EQ(ZEBControlShutter(h, 16), ZEB_ERR_INVALID);
    EXPECT_EQ(requests(), (std::vector<std::string>{"IOW ep:01 len:0003 : 00 0a 01 ",
                                                    "IOW ep:01 len:0003 : 00 0a 00 "}));
    EXPECT_TRUE(log.has("INFO", "Opening shutter."));
    EXPECT_TRUE(log.has("INFO", "Closing shutter."));

    open(camera_description(2, "0x0210", small));
    EXPECT_EQ(ZEBControlShutter(h, 0x111), 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:02 len:0003 : 01 0f 11 "})
        << "product 2 takes the code's low byte, whatever it is";
}

TEST_F(Controls, IoPort)
{
    // Each product's requests to configure, write and read the port, and its reply to the read.
    struct Case {
        int product;
        std::vector<std::string> sent;
        const char* read_reply;
    } cases[] = {
        {10,
         {"IOW ep:01 len:0004 : 00 10 00 0f ", "IOW ep:01 len:0004 : 00 11 01 5a ",
          "IOW ep:01 len:0002 : 00 12 "},
         "IOR ep:81 len:0002 : 00 5a "},
        {2,
         {"IOW ep:02 len:0003 : 01 12 0f ", "IOW ep:02 len:0003 : 01 10 5a ",
          "IOW ep:02 len:0002 : 01 11 "},
         "IOR ep:82 len:0001 : 5a "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        open(camera_description(c.product, "0x0220", small, serial));
        EXPECT_EQ(ZEBConfigureIOPort(h, 0x0F), 0);
        // 0x15A is wider than a byte: product 10 sends 01 5a in a 16-bit field, product 2 only 5a;
        // both read back 0x5A.
        EXPECT_EQ(ZEBWriteIOPort(h, 0x15A), 0);
        int32_t value = -1;
        EXPECT_EQ(ZEBReadIOPort(h, &value), 0);
        EXPECT_EQ(value, 0x5A);
        EXPECT_EQ(requests(), c.sent);
        EXPECT_EQ(reads(c.product == 2 ? 0x82 : 0x81).back(), c.read_reply);
    }
}

TEST_F(Controls, Product10Modes)
{
    // 40 characters, more than the 31 a mode name keeps.
    const std::string long_name(40, 'M');
    open(camera_description(10, "0x0150",
                            small + R"(, "modes": ["Normal", ")" + long_name + R"("])", serial));
    int32_t mode = -1;
    EXPECT_EQ(ZEBGetCameraMode(h, &mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(ZEBSetCameraMode(h, 1), 0);
    EXPECT_EQ(ZEBGetCameraMode(h, &mode), 0);
    EXPECT_EQ(mode, 1);
    log.clear();
    // The camera has no mode 2: it keeps the one it has.
    EXPECT_EQ(ZEBSetCameraMode(h, 2), ZEB_ERR_INVALID);
    // The request for mode 2 still goes out; the refusal follows from the camera reporting that it
    // performed mode 1.
    EXPECT_EQ(messages("FAIL"),
              std::vector<std::string>{"Error setting camera mode, tried 2, performed 1."});
    EXPECT_EQ(requests(), std::vector<std::string>{"IOW ep:01 len:0004 : 00 0f 00 02 "});

    // A name is cut to the caller's buffer and to 31 characters.
    char name[64];
    // A buffer of 10 holds nine characters and the terminator.
    EXPECT_EQ(ZEBGetCameraModeString(h, 1, name, 10), 0);
    EXPECT_STREQ(name, std::string(9, 'M').c_str());
    EXPECT_EQ(ZEBGetCameraModeString(h, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, std::string(31, 'M').c_str());
    EXPECT_EQ(ZEBGetCameraModeString(h, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "Normal");
    // Filled so that the failed call can be seen clearing the first byte.
    std::memset(name, 'X', sizeof name);
    EXPECT_EQ(ZEBGetCameraModeString(h, 2, name, sizeof name), ZEB_ERR_INVALID) << "no such mode";
    EXPECT_EQ(name[0], '\0');
}

// Firmware 0x0101 is the first that takes a mode.
TEST_F(Controls, Product10SetModeNeedsFirmware0x0101)
{
    const std::vector<std::string> sent{"IOW ep:01 len:0004 : 00 0f 00 00 "};
    struct Case {
        const char* release;
        std::string device;
        std::vector<std::string> sent;
    } cases[] = {
        {"0x0100", "", {}},
        {"0x0101", "", sent},
        {"0x0100", serial, sent},  // a serial number makes 0x0100 firmware 0x0101
    };
    // A fresh camera per case; only release 0x0101, or 0x0100 with a serial, sends the mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release + c.device);
        open(camera_description(10, c.release, small, c.device));
        EXPECT_EQ(ZEBSetCameraMode(h, 0), 0);
        EXPECT_EQ(requests(), c.sent);
    }
}

// Cameras without modes of their own: mode 0 is "Default Mode".
TEST_F(Controls, DefaultMode)
{
    struct Case {
        int product;
        const char* release;
        int set_above_zero;  // what setting mode 5 gives
    } cases[] = {{2, "0x0300", ZEB_ERR_INVALID}, {10, "0x0100", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        open(camera_description(c.product, c.release, small));  // no serial: 0x0100 stays
        char name[16];
        EXPECT_EQ(ZEBGetCameraModeString(h, 0, name, sizeof name), 0);
        EXPECT_STREQ(name, "Default Mode");
        // A negative mode is answered as mode 0.
        EXPECT_EQ(ZEBGetCameraModeString(h, -1, name, sizeof name), 0);
        EXPECT_STREQ(name, "Default Mode");
        EXPECT_EQ(ZEBGetCameraModeString(h, 0, name, 5), 0);
        EXPECT_STREQ(name, "Defa");
        EXPECT_EQ(ZEBGetCameraModeString(h, 1, name, sizeof name), ZEB_ERR_INVALID);
        int32_t mode = 9;
        EXPECT_EQ(ZEBGetCameraMode(h, &mode), 0);
        EXPECT_EQ(mode, 0);
        // Mode 0 and negative modes are taken; above zero, product 2 refuses and product 10 on
        // 0x0100 accepts; no case sends anything.
        EXPECT_EQ(ZEBSetCameraMode(h, 0), 0);
        EXPECT_EQ(ZEBSetCameraMode(h, -3), 0);
        EXPECT_EQ(ZEBSetCameraMode(h, 5), c.set_above_zero);
        EXPECT_TRUE(requests().empty());
    }
}

TEST_F(Controls, Tdi)
{
    struct Case {
        int product;
        const char* release;
        const char* capabilities;
        int32_t rate;
        int result;
    } cases[] = {
        {10, "0x0100", "0x1", 70000, 0},
        {10, "0x0110", "0x0", 5, 0},  // firmware 0x0110 brings TDI
        {10, "0x0100", "0x1", -1, ZEB_ERR_INVALID},
        {10, "0x0100", "0x0", 5, ZEB_ERR_INVALID},
        {2, "0x0300", "0x1", 5, ZEB_ERR_INVALID},
    };
    // TDI needs capability bit 1 or firmware 0x0110 and a rate that is not negative; product 2
    // refuses it even with the bit.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.product) + " " + c.release + " rate " +
                     std::to_string(c.rate));
        open(camera_description(c.product, c.release,
                                small + R"(, "capabilities": ")" + c.capabilities + "\""));
        // The second argument, 99, does not appear in the request.
        EXPECT_EQ(ZEBSetTDI(h, c.rate, 99), c.result);
        if (c.result == 0) {
            char expected[64];
            // The rate as four bytes high byte first after 00 13; 70000 goes out as 00 01 11 70.
            std::snprintf(expected, sizeof expected,
                          "IOW ep:01 len:0006 : 00 13 %02x %02x %02x %02x ", unsigned(c.rate) >> 24,
                          (unsigned(c.rate) >> 16) & 0xFF, (unsigned(c.rate) >> 8) & 0xFF,
                          unsigned(c.rate) & 0xFF);
            EXPECT_EQ(requests(), std::vector<std::string>{expected});
            EXPECT_EQ(record()->tdi_rate, c.rate);
        } else {
            EXPECT_TRUE(requests().empty());
            // A refused rate leaves the record's rate at 0.
            EXPECT_EQ(record()->tdi_rate, 0);
        }
    }
}

// A product-2 setting the camera does not take keeps its old value.
TEST_F(Controls, Product2SettingsTheExchangeFailsOnKeepTheirValues)
{
    // Each case pairs a setting call with the record field that it changes.
    struct Case {
        const char* what;
        int (*set)(zeb_handle);
        int32_t (*value)(const camdata*);
    } cases[] = {
        {"exposure time", [](zeb_handle h) { return ZEBSetExposureTime(h, 5000); },
         [](const camdata* c) { return c->exposure; }},
        {"horizontal bin", [](zeb_handle h) { return ZEBSetHBin(h, 3); },
         [](const camdata* c) { return c->hbin; }},
        {"vertical bin", [](zeb_handle h) { return ZEBSetVBin(h, 3); },
         [](const camdata* c) { return c->vbin; }},
        {"image area", [](zeb_handle h) { return ZEBSetImageArea(h, 4, 5, 50, 60); },
         [](const camdata* c) { return c->image_area.ul_x; }},
    };
    open(camera_description(2, "0x0300", small));
    // transfers counts the writes made by the open, so a bulk_out fault after that many hits the
    // first write after the open.
    const std::string fault = R"(, "faults": [{"on": "bulk_out", "after": )" +
                              std::to_string(transfers("bulk_out")) + R"(, "fail": true}])";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same camera reopened with the fault, so the setting's own write is the one that
        // fails.
        open(camera_description(2, "0x0300", small, fault));
        const int32_t before = c.value(record());
        // The failed write comes back as ZEB_ERR_IO, and the record keeps its value.
        EXPECT_EQ(c.set(h), ZEB_ERR_IO);
        EXPECT_EQ(c.value(record()), before);
        EXPECT_TRUE(
            log.has("WARN", std::string("Communication error: -5 [") + zeb_strerror(-5) + "]"));
        // The same setting taken: the fault was the camera's only one.
        EXPECT_EQ(c.set(h), 0);
        EXPECT_NE(c.value(record()), before);
    }
}

// A rate is kept even when the camera does not take it.
TEST_F(Controls, TdiRateIsKeptWhenTheExchangeFails)
{
    // The fault fails the bulk_out transfer that follows the first three, which here is the TDI
    // request.
    open(camera_description(10, "0x0220", small,
                            serial +
                                R"(, "faults": [{"on": "bulk_out", "after": 3, "fail": true}])"));
    // Unlike the product-2 settings above, the rate is stored even though the exchange fails.
    EXPECT_EQ(ZEBSetTDI(h, 12, 0), ZEB_ERR_IO);
    EXPECT_EQ(record()->tdi_rate, 12);
    EXPECT_TRUE(log.has("WARN", std::string("Communication error: -5 [") + zeb_strerror(-5) + "]"));
}

}  // namespace
