// Opening USB cameras of both families: what the driver asks, what it learns,
// and what it logs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libzeb/base/errors.h"
#include "libzeb/base/ieee_float.h"
#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_driver.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"
#include "support/library_session.h"

namespace {

// Both bits are combined into one domain, which every open in this file passes to ZEBOpen so that
// only a USB camera named zebcam0 matches.
constexpr zeb_domain usb_camera = ZEB_IFACE_USB | ZEB_TYPE_CAMERA;

// Builds a one-device description for the simulator. For example, camera(10, "0x0220", "\"x\": 1")
// yields {"usb": [{"name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "S1",
// "camera": {"x": 1}}]}. The details text is pasted raw, so it must be valid JSON members.
std::string camera(int product, const std::string& release, const std::string& details)
{
    return R"({"usb": [{"name": "zebcam0", "product_id": )" + std::to_string(product) +
           R"(, "release": ")" + release + R"(", "serial": "S1", "camera": {)" + details + "}}]}";
}

// The simulator, the log, the settings store and expect_nothing_left all come from LibrarySession.
// Each test simulates a description, opens it through the public API and inspects what was logged.
class Identify : public LibrarySession {
protected:
    void TearDown() override
    {
        // Every slot still open in the device table is closed first. Otherwise a test that stopped
        // early on an ASSERT would leave allocations behind, and the check below would fail for
        // the wrong reason.
        for (zeb_handle i = 0; i < ZEB_MAX_DEVICES; ++i)
            if (zeb_devices[i])
                ZEBClose(i);
        expect_nothing_left();  // close released everything
        // The base teardown runs last, after the handles that use its session are gone.
        LibrarySession::TearDown();
    }
    // Opens zebcam0 from the description; the log keeps the open's lines.
    zeb_handle open(const std::string& description, int expected = 0)
    {
        // The simulated device must exist before the open. The log is cleared after simulating, so
        // only the open's own lines remain.
        simulate(description);
        log.clear();
        // h starts at -1 so that a failed open leaves a recognisable value.
        zeb_handle h = -1;
        EXPECT_EQ(ZEBOpen(&h, "zebcam0", usb_camera), expected);
        // On an expected failure -1 is returned whatever ZEBOpen wrote, so callers never use a
        // handle from a failed open.
        return expected == 0 ? h : -1;
    }
    std::vector<std::string> requests_written()
    {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 is a prefix test. Only written transfers ("IOW ") are kept, in the
        // order they were logged.
        for (const auto& m : log.messages("INFO"))
            if (m.rfind("IOW ", 0) == 0)
                out.push_back(m);
        return out;
    }
    // Returns the INFO lines from the first one equal to first through the end, with transfer
    // dumps and their "   ret:" lines removed. If first never appears, the result is empty.
    std::vector<std::string> info_after(const std::string& first)
    {
        auto info = log.messages("INFO");
        std::vector<std::string> out;
        bool on = false;
        for (const auto& m : info) {
            // Once the start line has been seen, on stays true for every later line.
            on = on || m == first;
            if (on && m.rfind("IOW ", 0) != 0 && m.rfind("IOR ", 0) != 0 &&
                m.rfind("   ret:", 0) != 0)
                out.push_back(m);
        }
        return out;
    }
};

const char product10_details[] =
    R"("hwrev": "0x0201", "serno": 1001, "sensor": "KAF-3200ME", "name": "ZC-3200",
       "array": [2267, 1510], "visible": [46, 34, 2184, 1472], "pixel": [20.0, 6.8],
       "capabilities": "0x00010003")";

TEST_F(Identify, Product10TellsItsGeometryNamesAndCapabilities)
{
    zeb_handle h = open(camera(10, "0x0220", product10_details));
    ASSERT_GE(h, 0);
    // Product 10 on endpoint 01 is asked three two-byte requests, in this order. The read on 81
    // that answers the second one is the 25-byte information block checked below.
    EXPECT_EQ(requests_written(), (std::vector<std::string>{"IOW ep:01 len:0002 : 00 01 ",
                                                            "IOW ep:01 len:0002 : 00 03 ",
                                                            "IOW ep:01 len:0002 : 00 02 "}));
    EXPECT_EQ(info_after("Device has following capabilities:"),
              (std::vector<std::string>{
                  "Device has following capabilities:",
                  "   SUPPORTS_VIDEO",
                  "   SUPPORTS_TDI",
                  "   SUPPORTS_BGFLUSH",
                  "   SUPPORTS_END_EXPOSURE",
                  "   SUPPORTS_SOFTWARE_TRIGGER",
                  "DeviceID 10",
                  "SerialNum 1001",
                  "HWRev 0201",
                  "FWRev 0220",
                  "     Name: KAF-3200ME",
                  "    Array: (   0,   0),(2267,1510)",
                  "  Visible: (  46,  34),(2230,1506)",
                  " Pix Size: (20, 6.8)",
                  "    Temp.: T = AD x 1 + 0",
              }));
    // The 0x00 0x00 0xA0 0x41 float of the information block is 20.0.
    bool seen = false;
    // len:0019 is 25 bytes in hex, the whole information block.
    for (const auto& m : log.messages("INFO"))
        if (m.rfind("IOR ep:81 len:0019 : ", 0) == 0) {
            seen = true;
            EXPECT_NE(m.find("00 00 a0 41"), std::string::npos) << m;
        }
    EXPECT_TRUE(seen);

    char model[64];
    EXPECT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "ZC-3200");
    int32_t a[4], v[4], hw = 0;
    EXPECT_EQ(ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]), 0);
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{0, 0, 2267, 1510}));
    EXPECT_EQ(ZEBGetVisibleArea(h, &v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{46, 34, 2230, 1506}));
    double pw = 0, ph = 0;
    EXPECT_EQ(ZEBGetPixelSize(h, &pw, &ph), 0);
    EXPECT_EQ(pw, 20.0);
    // The height arrives as a 4-byte float, so 6.8 comes back as the float nearest 6.8 widened to
    // double, not as the double 6.8.
    EXPECT_EQ(ph, double(6.8f));
    EXPECT_EQ(ZEBGetHWRevision(h, &hw), 0);
    EXPECT_EQ(hw, 0x0201);

    // Settings start from their defaults.
    const camdata* cam = zeb_camera_data(h);
    // A freshly opened camera's image area equals its visible area.
    EXPECT_EQ(std::vector<int32_t>({cam->image_area.ul_x, cam->image_area.ul_y,
                                    cam->image_area.lr_x, cam->image_area.lr_y}),
              std::vector<int32_t>(v, v + 4));
    EXPECT_EQ(cam->hbin, 1);
    EXPECT_EQ(cam->vbin, 1);
    EXPECT_EQ(cam->hflushbin, 0);
    EXPECT_EQ(cam->vflushbin, 0);
    EXPECT_EQ(cam->exposure, 100);
    EXPECT_EQ(cam->bit_depth, ZEB_BIT_DEPTH_16);
    EXPECT_EQ(cam->rows_left, 1);
    EXPECT_EQ(cam->batch_index, 1);
    EXPECT_EQ(cam->max_bulk_read, 65024);
    EXPECT_NE(cam->row_buffer, nullptr);
    // The reported bits are kept as sent, and firmware 0x0220 adds three bits of the library's own
    // on top.
    EXPECT_EQ(cam->capabilities, 0x00010003u | ZEB_EXT_SUPPORTS_END_EXPOSURE |
                                     ZEB_EXT_SUPPORTS_SOFTWARE_TRIGGER | ZEB_EXT_SUPPORTS_SET_POINT)
        << "firmware 0x0220 adds the library's bits";
}

TEST_F(Identify, ProductIdsFrom0x100To0x10FAreProduct10)
{
    // Any product id from 0x100 to 0x10F is treated as product 10; 0x105 is one case of that
    // range.
    zeb_handle h = open(camera(0x105, "0x0100", product10_details));
    ASSERT_GE(h, 0);
    EXPECT_EQ(zeb_devices[h]->devid, 10);
    EXPECT_TRUE(log.has("INFO", "DeviceID 10"));
}

TEST_F(Identify, EarlyHardwareIsNotAskedForItsGeometry)
{
    // Hardware revision 0x00FF is answered only the first request. Geometry stays zero and the
    // model is empty, although the simulator was given a name.
    zeb_handle h = open(camera(10, "0x0100", R"("hwrev": "0x00FF", "name": "never asked")"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(requests_written(), std::vector<std::string>{"IOW ep:01 len:0002 : 00 01 "});
    int32_t a[4] = {9, 9, 9, 9};
    ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]);
    // The 9s are overwritten, which shows the call really writes zeros rather than leaving the
    // outputs untouched.
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    char model[16] = "x";
    EXPECT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "");
    EXPECT_TRUE(log.has("INFO", "     Name: "));
}

TEST_F(Identify, FirmwareAddsCapabilities)
{
    struct Case {
        const char* release;
        const char* capabilities;
        std::vector<std::string> lines;
    } cases[] = {
        {"0x010F", "0", {}},
        {"0x0110", "0", {"   SUPPORTS_TDI", "   SUPPORTS_BGFLUSH"}},
        {"0x0120",
         "0",
         {"   SUPPORTS_TDI", "   SUPPORTS_BGFLUSH", "   SUPPORTS_END_EXPOSURE",
          "   SUPPORTS_SOFTWARE_TRIGGER"}},
        {"0x010F", "0x00010000", {"   SUPPORTS_VIDEO"}},
        {"0x010F", "0x00000002", {"   SUPPORTS_BGFLUSH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.release) + " " + c.capabilities);
        zeb_handle h = open(
            camera(10, c.release,
                   std::string(R"("array": [10, 10], "capabilities": ")") + c.capabilities + "\""));
        ASSERT_GE(h, 0);
        auto info = log.messages("INFO");
        std::vector<std::string> lines;
        // Only capability lines are compared, so the header line is checked separately below.
        for (const auto& m : info)
            if (m.rfind("   SUPPORTS_", 0) == 0)
                lines.push_back(m);
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(log.has("INFO", "Device has following capabilities:"));
        // Each case closes its handle before the next case opens zebcam0 again.
        ZEBClose(h);
    }
}

TEST_F(Identify, Product2WithOldFirmwareIsToldItsGeometryFromTheModelTable)
{
    zeb_handle h = open(camera(
        2, "0x0150", R"("hwrev": "0x0101", "serno": 77, "model_id": 12, "name": "ZP-6300")"));
    ASSERT_GE(h, 0);
    // Product 2 talks on endpoint 02. Old firmware is sent a 14-byte request (word 00 07) whose
    // contents come from the library's model table for model_id 12, followed by five two-byte
    // requests.
    EXPECT_EQ(requests_written(),
              (std::vector<std::string>{
                  "IOW ep:02 len:0002 : 00 06 ",
                  "IOW ep:02 len:0002 : 00 04 ",
                  "IOW ep:02 len:0002 : 00 05 ",
                  "IOW ep:02 len:000e : 00 07 0c 1c 08 08 0c 00 08 00 00 10 00 04 ",
                  "IOW ep:02 len:0002 : 00 01 ",
                  "IOW ep:02 len:0002 : 01 00 ",
                  "IOW ep:02 len:0002 : 01 02 ",
                  "IOW ep:02 len:0002 : 01 03 ",
              }));
    EXPECT_TRUE(log.has("INFO", "    Array: (   0,   0),(3100,2056)"));
    EXPECT_TRUE(log.has("INFO", "  Visible: (  16,   4),(3088,2052)"));
    EXPECT_TRUE(log.has("INFO", " Pix Size: (9, 9)"));
    // The log rounds the slope, while the stored value checked below is exact.
    EXPECT_TRUE(log.has("INFO", "    Temp.: T = AD x 0.32445 + -52.5681"));
    EXPECT_TRUE(log.has("INFO", "SerialNum 77"));
    const camdata* cam = zeb_camera_data(h);
    EXPECT_EQ(cam->temp_slope, 0.32444959443800697);
    EXPECT_EQ(cam->temp_intercept, -52.5681);
    EXPECT_EQ(cam->hflushbin, 4);
    EXPECT_EQ(cam->vflushbin, 4);
    char model[64];
    ZEBGetModel(h, model, sizeof model);
    EXPECT_STREQ(model, "ZP-6300");
}

TEST_F(Identify, Product2FixedTemperaturePairFollowsTheFirmwareHighByte)
{
    struct Case {
        const char* release;
        double slope, intercept;
    } cases[] = {{"0x0100", 0.32444959443800697, -52.5681},
                 {"0x0200", 0.4972650422675286, -61.613},
                 {"0x0050", 1e-12, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        zeb_handle h = open(camera(2, c.release, R"("model_id": 1)"));
        ASSERT_GE(h, 0);
        EXPECT_EQ(zeb_camera_data(h)->temp_slope, c.slope);
        EXPECT_EQ(zeb_camera_data(h)->temp_intercept, c.intercept);
        ZEBClose(h);
    }
}

TEST_F(Identify, UnknownModelIdFailsTheOpen)
{
    // Model id 20 has no table entry, so the open fails with -19. The warning carries that code
    // and its text, and nothing allocated during the open survives.
    open(camera(2, "0x0200", R"("model_id": 20)"), ZEB_ERR_NO_DEVICE);
    EXPECT_TRUE(log.has("WARN", std::string("open() error -19 [") + zeb_strerror(-19) + "]"));
    expect_nothing_left();
}

TEST_F(Identify, Product2WithNewFirmwareReadsItsCalibration)
{
    zeb_handle h = open(camera(2, "0x0201", R"("name": "ZP-0400", "array": [796, 520],
        "visible": [14, 4, 768, 512], "pixel": [20.0, 20.0],
        "calibration": {"slope": 0.5, "intercept": -60.25})"));
    ASSERT_GE(h, 0);
    for (const auto& line : requests_written())
        EXPECT_EQ(line.find(": 00 07 "), std::string::npos)
            << "new firmware is not told its geometry";
    EXPECT_TRUE(log.has("INFO", "    Temp.: T = AD x 0.5 + -60.25"));
    // Visible corners: 14 + 768 = 782 and 4 + 512 = 516.
    EXPECT_TRUE(log.has("INFO", "  Visible: (  14,   4),( 782, 516)"));
    // With no settings stored, the missing-settings line is still logged and the open goes on.
    EXPECT_TRUE(log.has("INFO", "Could not find registry key."));
    double pw = 0, ph = 0;
    ZEBGetPixelSize(h, &pw, &ph);
    EXPECT_EQ(pw, 20.0);
}

TEST_F(Identify, OverscanSettingsWidenProduct2Readout)
{
    const std::string cam =
        camera(2, "0x0210", R"("array": [1000, 800], "visible": [10, 2, 980, 796])");
    struct Case {
        uint32_t whole_array;
        std::vector<int32_t> visible;
    } cases[] = {{1, {0, 0, 1010, 800}}, {0, {10, 2, 1000, 798}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole_array);
        // Settings are read at open, so they are written before each open and removed afterwards
        // to keep the cases independent.
        settings.write({{"overscan_x", 10}, {"whole_array", c.whole_array}});
        zeb_handle h = open(cam);
        ASSERT_GE(h, 0);
        int32_t a[4], v[4];
        ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]);
        ZEBGetVisibleArea(h, &v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{0, 0, 1010, 800}));
        EXPECT_EQ(std::vector<int32_t>(v, v + 4), c.visible);
        EXPECT_TRUE(log.has("INFO", "Found a request for horizontal overscan of 10 pixels."));
        EXPECT_FALSE(log.contains("vertical overscan")) << "no overscan_y value was written";
        ZEBClose(h);
        settings.remove();
    }
    settings.write({{"overscan_y", 6}});
    zeb_handle h = open(cam);
    EXPECT_TRUE(log.has("INFO", "Found a request for vertical overscan of 6 pixels."));
    // overscan_y 6 adds to the height: 800 + 6 = 806.
    EXPECT_TRUE(log.has("INFO", "    Array: (   0,   0),(1000, 806)"));
    ZEBClose(h);

    settings.remove();
    // Once the settings are gone, the open logs the missing key and the array is back to its plain
    // size.
    h = open(cam);
    EXPECT_TRUE(log.has("INFO", "Could not find registry key."));
    EXPECT_TRUE(log.has("INFO", "    Array: (   0,   0),(1000, 800)"));
}

TEST_F(Identify, FailingExchangeReleasesWhatTheOpenHadAllocated)
{
    // The names request (the third exchange) fails after the geometry came in.
    const std::string description =
        R"({"usb": [{"name": "zebcam0", "product_id": 10, "camera": {"array": [100, 100]},
            "faults": [{"on": "bulk_in", "after": 2, "fail": true}]}]})";
    // "after": 2 lets two bulk-in reads pass and fails the third, so the open returns the I/O
    // error -5 and must release everything it had allocated.
    open(description, ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", std::string("Communication error: -5 [") + zeb_strerror(-5) + "]"));
    EXPECT_TRUE(log.has("WARN", std::string("open() error -5 [") + zeb_strerror(-5) + "]"));
    expect_nothing_left();
}

// A camera whose information block is shorter than the 25 bytes that hold
// every field: what it sends is taken, what it leaves out stays zero (never
// the request's own bytes left in the reply buffer).
TEST_F(Identify, Product10InformationBlockShorterThanItsFields)
{
    struct Case {
        int length;
        std::vector<int32_t> array, visible;
        double pixel_width, pixel_height;
        bool capabilities;
    } cases[] = {
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, false},
        {1, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, false},
        {2, {0, 0, 100, 0}, {0, 0, 0, 0}, 0, 0, false},
        {6, {0, 0, 100, 80}, {0, 0, 94, 0}, 0, 0, false},
        {8, {0, 0, 100, 80}, {0, 0, 94, 74}, 0, 0, false},
        {10, {0, 0, 100, 80}, {2, 0, 96, 74}, 0, 0, false},
        {12, {0, 0, 100, 80}, {2, 2, 96, 76}, 0, 0, false},
        {16, {0, 0, 100, 80}, {2, 2, 96, 76}, 9.0, 0, false},
        {24, {0, 0, 100, 80}, {2, 2, 96, 76}, 9.0, 7.0, false},
        {25, {0, 0, 100, 80}, {2, 2, 96, 76}, 9.0, 7.0, true},
    };
    for (const auto& c : cases) {
        // Each case is labelled with its block length so failures can be told apart.
        SCOPED_TRACE(testing::Message() << "block of " << c.length << " bytes");
        // Every case uses firmware and hardware 0x0100, so the capability line depends only on
        // whether the block reached its last byte.
        zeb_handle h =
            open(camera(10, "0x0100",
                        R"("hwrev": "0x0100", "array": [100, 80], "visible": [2, 2, 94, 74],
                                      "pixel": [9.0, 7.0], "capabilities": "0x00010000", "info_length": )" +
                            std::to_string(c.length)));
        ASSERT_GE(h, 0);
        int32_t a[4], v[4];
        double pw = -1, ph = -1;
        ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]);
        ZEBGetVisibleArea(h, &v[0], &v[1], &v[2], &v[3]);
        ZEBGetPixelSize(h, &pw, &ph);
        EXPECT_EQ(std::vector<int32_t>(a, a + 4), c.array);
        EXPECT_EQ(std::vector<int32_t>(v, v + 4), c.visible);
        EXPECT_EQ(pw, c.pixel_width);
        EXPECT_EQ(ph, c.pixel_height);
        EXPECT_EQ(log.has("INFO", "   SUPPORTS_VIDEO"), c.capabilities);
        ZEBClose(h);
    }
}

// A reply the camera cuts short (the transport accepts it: status 0) is
// taken as far as it goes where its fields may be missing (the product-10
// information block), and the request's own bytes never pass for it; any
// other reply that came short fails the open.
TEST_F(Identify, ShortRepliesAreTakenAsFarAsTheyGo)
{
    zeb_handle h = open(
        R"({"usb": [{"name": "zebcam0", "product_id": 10, "release": "0x0100",
            "camera": {"hwrev": "0x0100", "array": [100, 80], "visible": [2, 2, 94, 74],
                       "pixel": [9.0, 7.0], "capabilities": "0x00010000"},
            "faults": [{"on": "bulk_in", "after": 1, "deliver": 14, "status": 0}]}]})");
    ASSERT_GE(h, 0);
    // t is the count transferred and l the length asked, both in decimal here.
    EXPECT_TRUE(log.has("WARN", "URB status:0x00000000 ep:81 t:14 l:25  "));
    double pw = -1, ph = -1;
    ZEBGetPixelSize(h, &pw, &ph);
    EXPECT_EQ(pw, 0.0) << "the pixel size was not sent";
    EXPECT_TRUE(log.has("INFO", "  Visible: (   2,   2),(  96,  76)"));
    EXPECT_FALSE(log.has("INFO", "   SUPPORTS_VIDEO"));
    ZEBClose(h);

    // Product 2: the revision request (word 0x0006) answered with nothing:
    // no revision 0 is made up for it.
    h = open(R"({"usb": [{"name": "zebcam0", "product_id": 2, "release": "0x0210",
                 "camera": {"hwrev": "0x0201"},
                 "faults": [{"on": "bulk_in", "deliver": 0, "status": 0}]}]})",
             ZEB_ERR_IO);
    EXPECT_LT(h, 0);
    EXPECT_TRUE(log.has("WARN", "Only 0 of 2 reply bytes arrived."));
    EXPECT_FALSE(log.has("INFO", "HWRev 0000"));
}

TEST_F(Identify, DeviceDataCannotReachBeyondItsBuffers)
{
    // Names without terminators, and a visible area reaching past the array.
    const std::string long_text(40, 'N');
    zeb_handle h =
        open(camera(10, "0x0100",
                    R"("hwrev": "0x0100", "sensor": ")" + long_text + R"(", "name": ")" +
                        long_text + R"(", "array": [100, 80], "visible": [90, 10, 50, 100])"));
    ASSERT_GE(h, 0);
    char model[64];
    EXPECT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    // Product 10's model name is cut at 32 characters.
    EXPECT_EQ(std::string(model), std::string(32, 'N'));
    int32_t v[4];
    ZEBGetVisibleArea(h, &v[0], &v[1], &v[2], &v[3]);
    // The visible area 90 + 50 by 10 + 100 reaches (140, 110). It is clamped to the array's corner
    // (100, 80) and a warning is logged.
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{90, 10, 100, 80}));
    EXPECT_TRUE(log.has("WARN",
                        "Visible area (90,10),(140,110) does not fit the array (100,80); "
                        "using (90,10),(100,80)."));
    ZEBClose(h);

    // A reply length beyond the request buffer: the read stays at 64 bytes.
    h = open(camera(10, "0x0100", R"("hwrev": "0x0100", "info_length": 200, "array": [100, 80])"));
    ASSERT_GE(h, 0);
    EXPECT_TRUE(log.contains("IOR ep:81 len:0040 : "));
    ZEBClose(h);

    h = open(camera(2, "0x0210", R"("name": ")" + long_text + R"(", "array": [10, 10])"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    // Product 2's model name is cut at 30 characters.
    EXPECT_EQ(std::string(model), std::string(30, 'N'));
}

TEST(IeeeFloat, EveryBitPatternFollowsTheFormula)
{
    struct Case {
        uint8_t b[4];
        double value;
    } cases[] = {
        {{0x00, 0x00, 0xA0, 0x41}, 20.0},
        {{0x00, 0x00, 0x80, 0x3F}, 1.0},
        {{0x00, 0x00, 0x80, 0xBF}, -1.0},
        {{0x00, 0x00, 0x00, 0x00}, std::ldexp(1.0, -127)},
        {{0x00, 0x00, 0x00, 0x80}, -std::ldexp(1.0, -127)},
        {{0x00, 0x00, 0x80, 0x7F}, std::ldexp(1.0, 128)},
        {{0xFF, 0xFF, 0xFF, 0x7F}, std::ldexp(2.0 - std::ldexp(1.0, -23), 128)},
        {{0x01, 0x00, 0x00, 0x00}, std::ldexp(1.0 + std::ldexp(1.0, -23), -127)},
    };
    for (const auto& c : cases) {
        double v = zeb_ieee_float(c.b);
        EXPECT_EQ(v, c.value);
        // No bit pattern decodes to an infinity or a NaN.
        EXPECT_TRUE(std::isfinite(v));
    }
}

}  // namespace
