// The extensions of libzeb_ext.h, used as an SDK user uses them: through the
// exported functions, on simulated devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libzeb/base/memory.h"
#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"
#include "support/fake_driver.h"
#include "support/library_session.h"

namespace {

constexpr zeb_domain usb_camera = ZEB_IFACE_USB | ZEB_TYPE_CAMERA;
constexpr uint32_t set_point = ZEB_EXT_SUPPORTS_SET_POINT;
// In the cases below these are the bits added beside the set point to product-10 and 0x105 cameras
// from release 0x0120 on; product 2 never gets them.
constexpr uint32_t library_bits =
    ZEB_EXT_SUPPORTS_END_EXPOSURE | ZEB_EXT_SUPPORTS_SOFTWARE_TRIGGER | set_point;

// One camera named zebcam0.
std::string camera(int product, const std::string& release, const std::string& details)
{
    // details goes inside the camera object, so it must be zero or more JSON members without
    // braces: camera(10, "0x0120", R"("serno": 9)") ends with "camera": {"serno": 9}}]}.
    return R"({"usb": [{"name": "zebcam0", "product_id": )" + std::to_string(product) +
           R"(, "release": ")" + release + R"(", "serial": "ZC-77", "camera": {)" + details +
           "}}]}";
}

// Keeps every handle it opens in opened, so describe() can close them all before the simulator is
// given a new description.
class Extensions : public LibrarySession {
protected:
    void close_all()
    {
        for (zeb_handle h : opened)
            ZEBClose(h);
        opened.clear();
    }
    // Stands up the devices described, after closing what was open.
    void describe(const std::string& description)
    {
        close_all();
        simulate(description);
    }
    zeb_handle open(const char* name = "zebcam0", zeb_domain domain = usb_camera)
    {
        zeb_handle h = -1;
        // The handle is recorded even when ZEBOpen fails and leaves it at -1; the log is then
        // cleared, so each test sees only what its own later calls log.
        EXPECT_EQ(ZEBOpen(&h, name, domain), 0) << name;
        opened.push_back(h);
        log.clear();
        return h;
    }
    // Describes one camera and opens it.
    zeb_handle open_camera(int product, const std::string& release, const std::string& details)
    {
        describe(camera(product, release, details));
        return open();
    }

    std::vector<zeb_handle> opened;
};

TEST_F(Extensions, VersionIsTheHeaders)
{
    int32_t version = -1;
    EXPECT_EQ(ZEBGetExtensionVersion(&version), 0);
    EXPECT_EQ(version, ZEB_EXT_VERSION);
    // A null result pointer is refused with ZEB_ERR_INVALID.
    EXPECT_EQ(ZEBGetExtensionVersion(nullptr), ZEB_ERR_INVALID);
}

TEST_F(Extensions, EveryErrorNumberHasAText)
{
    const struct {
        int32_t error;
        const char* text;
    } cases[] = {
        {ZEB_OK, "success"},
        {ZEB_ERR_IO, "input/output error: a transfer failed or moved too few bytes"},
        {ZEB_ERR_NO_MORE, "no more entries"},
        {ZEB_ERR_NO_MEMORY, "out of memory"},
        {ZEB_ERR_NOT_SUPPORTED, "not supported by this device or its firmware"},
        {ZEB_ERR_NO_DEVICE, "no such device"},
        {ZEB_ERR_INVALID, "invalid argument, or not served by this device"},
        {ZEB_ERR_TOO_LONG, "text too long for the buffer"},
        {ZEB_EXT_ERR_BUSY, "the device is held by another program; the wait for it was given up"},
        {-1, "unknown error"},
        {5, "unknown error"},
        {INT32_MIN, "unknown error"},
    };
    for (const auto& c : cases) {
        char text[ZEB_EXT_ERROR_TEXT_SIZE];
        // Filling with 'X' first makes EXPECT_STREQ fail on a buffer left untouched or
        // unterminated; -1, 5 and INT32_MIN are numbers with no text of their own and must give
        // the generic text.
        std::memset(text, 'X', sizeof text);
        EXPECT_EQ(ZEBGetErrorText(c.error, text, sizeof text), 0) << c.error;
        EXPECT_STREQ(text, c.text);
    }
    // Looking up error texts logs nothing.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Extensions, ErrorTextFollowsTheTextCopyRule)
{
    const char expected[] = "no such device";  // 14 characters
    char text[32];
    const struct {
        char* buffer;
        int32_t length;
        int32_t result;
    } cases[] = {
        {text, 15, 0},
        {text, 14, ZEB_ERR_TOO_LONG},
        {text, 1, ZEB_ERR_TOO_LONG},
        {nullptr, 0, ZEB_ERR_TOO_LONG},
        {nullptr, 15, ZEB_ERR_INVALID},
        {text, -1, ZEB_ERR_INVALID},
    };
    for (const auto& c : cases) {
        std::memset(text, 'X', sizeof text);
        EXPECT_EQ(ZEBGetErrorText(ZEB_ERR_NO_DEVICE, c.buffer, c.length), c.result) << c.length;
        if (c.result == 0) {
            EXPECT_STREQ(text, expected);
        }
        // Even on ZEB_ERR_TOO_LONG a real buffer of positive length holds a string shorter than
        // the length, terminated inside it; with length 1 that is the empty string.
        if (c.buffer && c.length > 0) {
            EXPECT_LT(std::strlen(text), size_t(c.length)) << "always terminated";
        }
    }
}

// What the camera reports and what its family and firmware add.
TEST_F(Extensions, CapabilitiesFollowFamilyAndFirmware)
{
    const struct {
        int product;
        const char* release;
        const char* reported;
        uint32_t expected;
    } cases[] = {
        // Every product-10 camera takes a set point; product 2 from firmware
        // 0x0200 on.
        {10, "0x0100", "0", set_point},
        {10, "0x0100", "0x00010000", SUPPORTS_VIDEO | set_point},
        {10, "0x010F", "0x00000001", SUPPORTS_TDI | set_point},
        {10, "0x0110", "0", SUPPORTS_TDI | SUPPORTS_BGFLUSH | set_point},
        {10, "0x011F", "0x00010000", SUPPORTS_VIDEO | SUPPORTS_TDI | SUPPORTS_BGFLUSH | set_point},
        {10, "0x0120", "0", SUPPORTS_TDI | SUPPORTS_BGFLUSH | library_bits},
        {10, "0x0220", "0x00010003",
         SUPPORTS_VIDEO | SUPPORTS_TDI | SUPPORTS_BGFLUSH | library_bits},
        {0x105, "0x0120", "0", SUPPORTS_TDI | SUPPORTS_BGFLUSH | library_bits},
        // The top byte is the library's: a camera cannot claim it.
        {10, "0x0100", "0xFF000001", SUPPORTS_TDI | set_point},
        {2, "0x0210", "0x00010003", set_point},
        {2, "0x0200", "0", set_point},
        {2, "0x01FF", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.product) + " " + c.release + " " + c.reported);
        // Product 2 is described by name and geometry without reported capabilities, so its result
        // depends on the release alone.
        const std::string details =
            c.product == 2
                ? R"("name": "ZP", "model_id": 6, "array": [100, 100], "visible": [0, 0, 100, 100])"
                : std::string(R"("hwrev": "0x0201", "capabilities": ")") + c.reported + "\"";
        zeb_handle h = open_camera(c.product, c.release, details);
        // Starting from 0xDEADBEEF means a call that returns 0 without writing fails the
        // comparison.
        uint32_t caps = 0xDEADBEEF;
        EXPECT_EQ(ZEBGetCapabilities(h, &caps), 0);
        EXPECT_EQ(caps, c.expected) << std::hex << caps;
        EXPECT_TRUE(log.lines().empty()) << "the record answers; the camera is not asked";
    }
}

// The log's capability lines and the extension's bits say the same.
TEST_F(Extensions, CapabilitiesAgreeWithTheOpenLog)
{
    // The reported value has its top byte set; neither the log lines nor caps may show anything
    // for it.
    describe(camera(10, "0x0120", R"("hwrev": "0x0201", "capabilities": "0xFF010000")"));
    log.clear();
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", usb_camera), 0);
    opened.push_back(h);
    std::vector<std::string> lines;
    // Only INFO lines starting with three spaces and SUPPORTS_ count, kept in the order the open
    // logs them, which the expected list follows.
    for (const auto& m : log.messages("INFO"))
        if (m.rfind("   SUPPORTS_", 0) == 0)
            lines.push_back(m);
    EXPECT_EQ(lines, (std::vector<std::string>{"   SUPPORTS_VIDEO", "   SUPPORTS_TDI",
                                               "   SUPPORTS_BGFLUSH", "   SUPPORTS_END_EXPOSURE",
                                               "   SUPPORTS_SOFTWARE_TRIGGER"}));
    uint32_t caps = 0;
    EXPECT_EQ(ZEBGetCapabilities(h, &caps), 0);
    // The set point is no line of the log (every product-10 camera takes one).
    EXPECT_EQ(caps, SUPPORTS_VIDEO | SUPPORTS_TDI | SUPPORTS_BGFLUSH | library_bits);
}

TEST_F(Extensions, OnlyCamerasHaveCapabilities)
{
    describe(camera(10, "0x0220", R"("hwrev": "0x0201", "capabilities": "0x3")"));
    // The same camera opened as a raw USB device has no capabilities to report.
    zeb_handle raw = open("zebcam0", ZEB_IFACE_USB | ZEB_TYPE_RAW);
    uint32_t caps = 0xDEADBEEF;
    EXPECT_EQ(ZEBGetCapabilities(raw, &caps), ZEB_ERR_INVALID);
    EXPECT_EQ(caps, 0xDEADBEEFu) << "nothing stored";

    // reset clears calls recorded by earlier tests, so the emptiness check below concerns this
    // call alone.
    FakeDriver::reset();
    zeb_handle fake = FakeDriver::install();
    opened.push_back(fake);
    EXPECT_EQ(ZEBGetCapabilities(fake, &caps), ZEB_ERR_INVALID);
    EXPECT_TRUE(FakeDriver::calls.empty()) << "no command reaches a driver";
}

TEST_F(Extensions, SensorNameIsTheSecondNameText)
{
    zeb_handle cam10 = open_camera(
        10, "0x0220", R"("hwrev": "0x0201", "name": "ZC-3200", "sensor": "KAF-3200ME")");
    char text[32];
    EXPECT_EQ(ZEBGetSensorName(cam10, text, sizeof text), 0);
    EXPECT_STREQ(text, "KAF-3200ME");
    // "KAF-3200ME" has 10 characters, so a length of 11 holds it with its terminator and 10 does
    // not; 0 and -1 then follow the same rule as the error texts.
    EXPECT_EQ(ZEBGetSensorName(cam10, text, 11), 0) << "the text and its terminator fit";
    EXPECT_STREQ(text, "KAF-3200ME");
    EXPECT_EQ(ZEBGetSensorName(cam10, text, 10), ZEB_ERR_TOO_LONG);
    EXPECT_EQ(ZEBGetSensorName(cam10, text, 0), ZEB_ERR_TOO_LONG);
    EXPECT_EQ(ZEBGetSensorName(cam10, text, -1), ZEB_ERR_INVALID);

    zeb_handle cam2 = open_camera(
        2, "0x0210", R"("name": "ZP-0400", "array": [100, 100], "visible": [0, 0, 100, 100])");
    EXPECT_EQ(ZEBGetSensorName(cam2, text, sizeof text), 0);
    EXPECT_STREQ(text, "ZP-0400") << "product 2 gives its own name";

    // A product-10 camera below hardware 0x0100 reports no names.
    zeb_handle old = open_camera(10, "0x0100", R"("hwrev": "0x00FF", "sensor": "X")");
    // Filling with 'X' shows that an empty name is actually written, not that the buffer is
    // skipped.
    std::memset(text, 'X', sizeof text);
    EXPECT_EQ(ZEBGetSensorName(old, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(Extensions, DeviceInfoTellsWhatWasOpened)
{
    const std::string description = R"({"usb": [
        {"name": "zebcam0", "product_id": "0x0105", "release": "0x0120", "serial": "ZC10-0042",
         "camera": {"hwrev": "0x0201", "serno": 4242}},
        {"product_id": 2, "release": "0x0210", "serial": "ZP02-0007",
         "camera": {"serno": 707, "name": "ZP", "array": [100, 100], "visible": [0, 0, 100, 100]}}]})";
    describe(description);
    // The first device, opened by name and described with product id 0x0105, reports product 10
    // and a path made from its name; the second, opened by its serial, gets a USB path that
    // carries the serial.
    zeb_handle by_name = open();
    zeb_device_info info;
    // The 0x55 fill exposes any field left unwritten, and size must be set by the caller before
    // the call.
    std::memset(&info, 0x55, sizeof info);
    info.size = sizeof info;
    EXPECT_EQ(ZEBGetDeviceInfo(by_name, &info), 0);
    EXPECT_EQ(info.size, sizeof info);
    EXPECT_EQ(info.interface_type, ZEB_IFACE_USB);
    EXPECT_EQ(info.device_type, ZEB_TYPE_CAMERA);
    EXPECT_EQ(info.product_id, 10) << "every product-10 camera is product 10";
    EXPECT_EQ(info.serial_number, 4242);
    EXPECT_STREQ(info.path, "\\\\.\\zebcam0");

    zeb_handle by_serial = open("ZP02-0007");
    std::memset(&info, 0x55, sizeof info);
    info.size = sizeof info;
    EXPECT_EQ(ZEBGetDeviceInfo(by_serial, &info), 0);
    EXPECT_EQ(info.product_id, 2);
    EXPECT_EQ(info.serial_number, 707);
    EXPECT_STREQ(info.path,
                 "\\\\?\\usb#vid_c0ec&pid_0002#ZP02-0007#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");

    // Opened through the raw driver, the device keeps product id 0x105 as described and gets
    // serial number 0.
    zeb_handle raw = open("zebcam0", ZEB_IFACE_USB | ZEB_TYPE_RAW);
    info.size = sizeof info;
    EXPECT_EQ(ZEBGetDeviceInfo(raw, &info), 0);
    EXPECT_EQ(info.device_type, ZEB_TYPE_RAW);
    EXPECT_EQ(info.product_id, 0x105) << "only the camera driver maps the product id";
    EXPECT_EQ(info.serial_number, 0) << "nothing identified it";
}

// The size field lets the record grow: an older caller is refused, a newer
// one learns how much the library filled.
TEST_F(Extensions, DeviceInfoHonoursTheCallersSize)
{
    zeb_handle h = open_camera(10, "0x0220", R"("hwrev": "0x0201", "serno": 9)");
    // A caller built against a larger record passes its own size; the library writes back the size
    // it knows and leaves the extra field at its 0x55 fill.
    struct Newer {
        zeb_device_info v1;
        int32_t later_field;
    } newer;
    std::memset(&newer, 0x55, sizeof newer);
    newer.v1.size = sizeof newer;
    EXPECT_EQ(ZEBGetDeviceInfo(h, &newer.v1), 0);
    EXPECT_EQ(newer.v1.size, sizeof(zeb_device_info));
    EXPECT_EQ(newer.v1.serial_number, 9);
    EXPECT_EQ(newer.later_field, 0x55555555) << "beyond what the library knows: untouched";

    // Every size below the library's record, from 0 up to one byte short, is refused with size
    // left as given and no field written.
    for (uint32_t size : {0u, 4u, uint32_t(sizeof(zeb_device_info) - 1)}) {
        zeb_device_info info;
        std::memset(&info, 0x55, sizeof info);
        info.size = size;
        EXPECT_EQ(ZEBGetDeviceInfo(h, &info), ZEB_ERR_INVALID) << size;
        EXPECT_EQ(info.size, size);
        EXPECT_EQ(info.serial_number, 0x55555555) << "nothing filled";
    }
    EXPECT_EQ(ZEBGetDeviceInfo(h, nullptr), ZEB_ERR_INVALID);
    EXPECT_EQ(sizeof(zeb_device_info), 280u) << "one layout for every platform";
}

TEST_F(Extensions, DeviceInfoCutsAPathTooLongForTheRecord)
{
    FakeDriver::reset();
    zeb_handle h = FakeDriver::install();
    opened.push_back(h);
    // Four prefix characters plus 300 give a 304-character name, longer than the record's path
    // field.
    const std::string path = "\\\\?\\" + std::string(300, 'p');
    zeb_device* device = zeb_devices[h];
    // The fake device's name is released and replaced with the library's own memory functions, not
    // with new and delete.
    zeb_mem_release(device->name);
    device->name = zeb_mem_strdup(path.c_str());
    device->devid = 77;
    zeb_device_info info;
    info.size = sizeof info;
    // The result is ZEB_ERR_TOO_LONG, yet path holds the first ZEB_EXT_PATH_SIZE - 1 characters,
    // terminated, and every other field is filled.
    EXPECT_EQ(ZEBGetDeviceInfo(h, &info), ZEB_ERR_TOO_LONG);
    EXPECT_EQ(std::string(info.path), path.substr(0, ZEB_EXT_PATH_SIZE - 1));
    EXPECT_EQ(info.product_id, 77) << "everything else is filled";
    EXPECT_EQ(info.size, sizeof info);
}

// These three adapters give the extensions one signature, handle in and result out, with valid
// result storage, so only the handle can be refused.
int32_t capabilities_of(zeb_handle h)
{
    uint32_t caps = 0;
    return ZEBGetCapabilities(h, &caps);
}

int32_t sensor_name_of(zeb_handle h)
{
    char text[16];
    return ZEBGetSensorName(h, text, sizeof text);
}

int32_t info_of(zeb_handle h)
{
    zeb_device_info info = {};
    info.size = sizeof info;
    return ZEBGetDeviceInfo(h, &info);
}

// Every extension that takes a handle checks it as the 66 do.
TEST_F(Extensions, BadHandlesAreRefusedWithTheUsualWarnings)
{
    const struct {
        const char* name;
        int32_t (*call)(zeb_handle);
    } functions[] = {
        {"ZEBGetCapabilities", capabilities_of},
        {"ZEBGetSensorName", sensor_name_of},
        {"ZEBGetDeviceInfo", info_of},
    };
    for (const auto& f : functions) {
        // 32, -1 and 1000 fall outside the handle table; handle 5 is inside it but has no device
        // open, which draws the NULL device warning instead.
        for (zeb_handle h : {32, -1, 1000}) {
            log.clear();
            EXPECT_EQ(f.call(h), ZEB_ERR_INVALID);
            // Each call must log exactly one WARN line, prefixed with the function's name.
            EXPECT_EQ(log.messages("WARN"),
                      std::vector<std::string>{"[" + std::string(f.name) +
                                               "] Attempt to use a device out of range (" +
                                               std::to_string(h) + ")"});
        }
        log.clear();
        EXPECT_EQ(f.call(5), ZEB_ERR_INVALID);
        EXPECT_EQ(log.messages("WARN"),
                  std::vector<std::string>{"[" + std::string(f.name) +
                                           "] Attempt to use a NULL device (5)"});
    }
}

TEST_F(Extensions, MissingResultPointersAreRefused)
{
    zeb_handle h = open_camera(10, "0x0220", R"("hwrev": "0x0201", "sensor": "S")");
    // With a valid handle, null result pointers are refused without any log line.
    EXPECT_EQ(ZEBGetCapabilities(h, nullptr), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetDeviceInfo(h, nullptr), ZEB_ERR_INVALID);
    // As ZEBGetModel: a missing buffer is refused before the handle, quietly.
    EXPECT_EQ(ZEBGetSensorName(h, nullptr, 8), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetSensorName(40, nullptr, 8), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Extensions, ClosedHandlesAreNullDevices)
{
    zeb_handle h = open_camera(10, "0x0220", R"("hwrev": "0x0201")");
    // After ZEBClose the handle's slot is empty, so the call reports a NULL device, not one out of
    // range.
    close_all();
    log.clear();
    uint32_t caps = 0;
    EXPECT_EQ(ZEBGetCapabilities(h, &caps), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[ZEBGetCapabilities] Attempt to use a NULL device (" +
                                    std::to_string(h) + ")"));
}

}  // namespace
