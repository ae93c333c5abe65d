// Opening devices: name resolution, what the connection learns from the
// device, and the undo of every failure.
#include <gtest/gtest.h>

#include <string>

#include "libzeb/base/errors.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"
#include "libzeb/core/library.h"
#include "libzeb/core/mutex_name.h"
#include "libzeb/include/libzeb.h"
#include "libzeb/transport/device_record.h"
#include "sim/sim.h"
#include "support/library_session.h"
#include "support/simulated_devices.h"

namespace {

// USB interface with the raw type; the tests that need the test camera driver below open with
// ZEB_IFACE_USB | ZEB_TYPE_CAMERA instead.
constexpr zeb_domain raw_usb = ZEB_IFACE_USB | ZEB_TYPE_RAW;

// A camera driver standing in for the real one: its open names the model
// after the device's serial text, or fails when asked to.
int g_open_result = 0;
// Returns the forced error before touching the device, so a failed open never sets a model.
// Otherwise the model copies the serial text that the open read before calling the driver: serial
// "ZP-7" gives model "ZP-7", and a device without serial text gives "no serial".
int test_open(zeb_handle h)
{
    if (g_open_result)
        return g_open_result;
    // The device's record is already in the table under this handle when the driver's open runs.
    zeb_device* d = zeb_devices[h];
    d->model = zeb_mem_strdup(d->serial ? d->serial : "no serial");
    return 0;
}
// Only open is the test's own; close and command are the library's raw ones.
const zeb_driver test_camera = {test_open, zeb_raw_close, zeb_raw_command};

// Each test gets a fresh library session in which the test camera driver serves the camera type.
class Connection : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        // g_open_result is global, so it is reset here to keep a forced failure from reaching the
        // next test.
        g_open_result = 0;
        zeb_set_driver_for_type(ZEB_TYPE_CAMERA, &test_camera);
    }
    void TearDown() override
    {
        // The driver is removed before the base TearDown, so it is in place only while the library
        // session lives.
        zeb_set_driver_for_type(ZEB_TYPE_CAMERA, nullptr);
        LibrarySession::TearDown();
    }
};

// Two USB devices: one with a family name, and one with no name that can be reached only by its
// path or its serial number.
const char two_devices[] = R"({"usb": [
    {"name": "zebcam0", "product_id": 10, "release": "0x0120", "serial": "ZC-1"},
    {"product_id": 2, "release": "0x0150", "serial": "ZP-7"}
]})";

TEST_F(Connection, FamilyNameIsOpenedAsAKernelDevicePath)
{
    SimulatedDevices devices(two_devices);
    zeb_handle h = -1;
    // A bare family name is opened as a kernel device path, "\\.\zebcam0" (each backslash is
    // doubled in the C++ literal).
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
    const zeb_device* d = zeb_devices[h];
    EXPECT_STREQ(d->name, "\\\\.\\zebcam0");
    EXPECT_EQ(d->interface_type, 0x02);
    EXPECT_EQ(d->device_type, 0x0F00);
    EXPECT_EQ(d->devid, 10);
    EXPECT_EQ(d->fwrev, 0x0120);
    EXPECT_EQ(d->io_timeout, 20000);
    // The domain is logged in decimal: 3842 is 0x0F02, the interface 0x0002 joined with the type
    // 0x0F00 logged next. The description read from the device follows, and the lock named after
    // the device comes last.
    EXPECT_EQ(log.messages("INFO"),
              (std::vector<std::string>{
                  "Trying to open file <zebcam0> in domain 3842.",
                  "Got device index 0",
                  "Domain: 0x0002",
                  "  Type: 0x0f00",
                  "Getting Device configuration.",
                  "Serial: ZC-1 [10]",
                  "    id: 0x000a",
                  " fwrev: 0x0120",
                  "Creating named mutex \"CEC615E9917D4CEEBC2F2DE1B6D3E03BZEBCAM0\"",
              }));
    // The getters answer from what the open stored.
    char serial[16];
    EXPECT_EQ(ZEBGetSerialString(h, serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "ZC-1");
    int32_t fw = 0;
    EXPECT_EQ(ZEBGetFWRevision(h, &fw), 0);
    EXPECT_EQ(fw, 0x0120);
}

TEST_F(Connection, MutexNameKeepsLettersAndDigitsUpperCased)
{
    // The expected name is the fixed prefix followed by the device name's letters and digits,
    // upper-cased, with every other character dropped. For example, "vunqcam-3" loses its hyphen
    // to give VUNQCAM3, and the empty name gives the prefix alone.
    struct Case {
        const char* device;
        const char* mutex;
    } cases[] = {
        {"zebcam0", "CEC615E9917D4CEEBC2F2DE1B6D3E03BZEBCAM0"},
        {"\\\\?\\usb#vid_c0ec&pid_000a#ZC-1#{a5dcbf10}",
         "CEC615E9917D4CEEBC2F2DE1B6D3E03BUSBVIDC0ECPID000AZC1A5DCBF10"},
        {"vunqcam-3", "CEC615E9917D4CEEBC2F2DE1B6D3E03BVUNQCAM3"},
        {"", "CEC615E9917D4CEEBC2F2DE1B6D3E03B"},
    };
    for (const auto& c : cases) {
        char name[ZEB_MUTEX_NAME_SIZE];
        zeb_mutex_name(name, c.device);
        EXPECT_STREQ(name, c.mutex);
    }
    // A name of ZEB_MAX_DEVICE_NAME letters must come out as the prefix plus exactly 222
    // upper-cased letters in a ZEB_MUTEX_NAME_SIZE buffer.
    const std::string longest(ZEB_MAX_DEVICE_NAME, 'a');
    char name[ZEB_MUTEX_NAME_SIZE];
    zeb_mutex_name(name, longest.c_str());
    EXPECT_EQ(std::string(name), "CEC615E9917D4CEEBC2F2DE1B6D3E03B" + std::string(222, 'A'));
}

TEST_F(Connection, DevicePathIsUsedUnchanged)
{
    SimulatedDevices devices(two_devices);
    const std::string path =
        "\\\\?\\usb#vid_c0ec&pid_0002#ZP-7#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, path.c_str(), raw_usb), 0);
    EXPECT_EQ(std::string(zeb_devices[h]->name), path);
    EXPECT_EQ(zeb_devices[h]->devid, 2);
    // The lock name keeps only the letters and digits of the whole path; '#', '&', braces and
    // hyphens are dropped.
    EXPECT_TRUE(log.has("INFO",
                        "Creating named mutex "
                        "\"CEC615E9917D4CEEBC2F2DE1B6D3E03BUSBVIDC0ECPID0002ZP7A5DCBF10653011D2901F"
                        "00C04FB951ED\""));
}

TEST_F(Connection, SerialNumberIsLookedUpAmongTheUsbDevices)
{
    SimulatedDevices devices(two_devices);
    zeb_handle h = -1;
    // A name that is neither a family name nor a path is taken as a serial number. "zp-7" finds
    // serial "ZP-7", so the match ignores case.
    ASSERT_EQ(ZEBOpen(&h, "zp-7", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
    EXPECT_EQ(std::string(zeb_devices[h]->name),
              "\\\\?\\usb#vid_c0ec&pid_0002#ZP-7#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    EXPECT_TRUE(
        log.has("INFO",
                "Found zp-7 as "
                "[\\\\?\\usb#vid_c0ec&pid_0002#ZP-7#{A5DCBF10-6530-11D2-901F-00C04FB951ED}]"));
    // The lock is named from the name the caller gave ("zp-7" becomes ZP7), not from the resolved
    // path.
    EXPECT_TRUE(log.has("INFO", "Creating named mutex \"CEC615E9917D4CEEBC2F2DE1B6D3E03BZP7\""));
    char model[16];
    ZEBGetModel(h, model, sizeof model);
    EXPECT_STREQ(model, "ZP-7");
}

// Memory that runs out anywhere on the way to a device found by its serial
// number makes the open fail with -12 (never "no such device") and leave
// nothing behind; the first attempt that needs no more memory than it gets
// opens the device.
TEST_F(Connection, RunningOutOfMemoryWhileOpeningBySerialNumberAnswersMinus12)
{
    SimulatedDevices devices(two_devices);
    const std::string no_memory = std::string("-12 [") + zeb_strerror(-12) + "]";
    bool opened = false;
    // Allowing 0, 1, 2, ... allocations in turn moves the failure one step further through the
    // open on each round. 50 caps the number of rounds.
    for (int64_t successes = 0; !opened && successes < 50; ++successes) {
        SCOPED_TRACE(testing::Message() << "allocations that succeed: " << successes);
        log.clear();
        zeb_handle h = -1;
        // fail_after(n) lets n allocations succeed and fails the rest. Setting -1 below turns the
        // failures off again, so ZEBClose and the checks allocate normally.
        zeb_mem_test_fail_after(successes);
        const int result = ZEBOpen(&h, "zp-7", ZEB_IFACE_USB | ZEB_TYPE_CAMERA);
        // Allocations still left after the open mean that no failure was hit; that round ends the
        // loop.
        opened = zeb_mem_test_successes_left() > 0;
        zeb_mem_test_fail_after(-1);
        if (result == 0) {
            ZEBClose(h);  // some losses are survived: the serial text, the lock's name
            continue;
        }
        // Every failed round must report ZEB_ERR_NO_MEMORY and log -12 with its text, never fall
        // back to "no such device".
        EXPECT_EQ(result, ZEB_ERR_NO_MEMORY);
        EXPECT_TRUE(log.contains(no_memory));
        expect_nothing_left();
    }
    EXPECT_TRUE(opened);
}

// Memory that runs out at any step of an open, on every interface, makes
// the open fail with -12 and undoes what the connection had done so far:
// a connection that got its transport's state but not its system record is
// taken apart without looking at the record it never had.
TEST_F(Connection, RunningOutOfMemoryWhileConnectingUndoesTheConnectionOnEveryInterface)
{
    struct Case {
        const char* what;
        const char* name;
        zeb_domain domain;
        int32_t os_platform;  // the parallel port's route: 2 the driver, 0 the registers
    } cases[] = {
        {"USB", "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA, 0},
        {"serial port", "COM1", ZEB_IFACE_SERIAL | ZEB_TYPE_FILTERWHEEL, 0},
        {"parallel-port registers", "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA, 0},
        {"parallel-port driver", "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA, 2},
    };
    SimulatedDevices devices(R"({"usb": [{"name": "zebcam0", "product_id": 10}],
        "serial": [{"port": "COM1", "model": "wheel"}],
        "parallel": [{"name": "ccdpar0", "model": "camera"}]})");
    // The serial device is served in process only for these cases and is turned off at the end.
    sim::serve_serial_in_process(true);
    // zeb_os_platform is process-wide, so it is saved here and restored after the cases for later
    // tests.
    const int32_t os_platform = zeb_os_platform;
    for (const auto& c : cases) {
        // The parallel-port cases differ only in this value, which picks the driver route (2) or
        // the register route (0).
        zeb_os_platform = c.os_platform;
        bool opened = false;
        for (int64_t successes = 0; !opened && successes < 50; ++successes) {
            SCOPED_TRACE(testing::Message()
                         << c.what << ", allocations that succeed: " << successes);
            zeb_handle h = -1;
            zeb_mem_test_fail_after(successes);
            const int result = ZEBOpen(&h, c.name, c.domain);
            opened = zeb_mem_test_successes_left() > 0;
            zeb_mem_test_fail_after(-1);
            if (result == 0) {
                ZEBClose(h);
                continue;
            }
            EXPECT_EQ(result, ZEB_ERR_NO_MEMORY);
            expect_nothing_left();
        }
        // Each interface must reach an open that succeeds within 50 rounds.
        EXPECT_TRUE(opened) << c.what;
    }
    zeb_os_platform = os_platform;
    sim::serve_serial_in_process(false);
}

TEST_F(Connection, UnknownSerialNumberOpensNothing)
{
    SimulatedDevices devices(two_devices);
    zeb_handle h = -1;
    // The serial search walks the USB devices and logs each one as "Found [path]", but no device
    // is described, because none matches.
    EXPECT_EQ(ZEBOpen(&h, "NOPE-1", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), ZEB_ERR_NO_DEVICE);
    EXPECT_TRUE(log.has("WARN", std::string("connect() error -19 [") + zeb_strerror(-19) + "]"));
    EXPECT_FALSE(log.has("INFO", "Getting Device configuration."));
    EXPECT_TRUE(log.contains("Found [\\\\?\\usb#vid_c0ec&pid_000a#ZC-1#"));
    expect_nothing_left();
}

TEST_F(Connection, SerialPortNamesAreNeverLookedUpOverUsb)
{
    SimulatedDevices devices(two_devices);
    zeb_handle h = -1;
    // COM1 is handed to the serial transport at once; no USB device is walked, and no "Attempting
    // at" line is logged.
    EXPECT_EQ(ZEBOpen(&h, "COM1", 0x0203), ZEB_ERR_NO_DEVICE);
    EXPECT_FALSE(log.contains("Found ["));
    // Taken as a port name and handed to the serial transport; no such
    // port is simulated.
    EXPECT_TRUE(log.has("INFO", "Serial, opening port."));
    EXPECT_FALSE(log.contains("Attempting at"));
    EXPECT_TRUE(log.has("WARN", std::string("connect() error -19 [") + zeb_strerror(-19) + "]"));
    expect_nothing_left();
}

TEST_F(Connection, FirmwareRevisionOfProduct10WithSerialIndex3)
{
    // Only product 10 with serial index 3 and release 0x0100 reports 0x0101. Index 0 keeps 0x0100
    // and gives no serial text, release 0x0101 keeps its value, and product 2 keeps 0x0100.
    struct Case {
        int product, release, serial_index, fwrev;
        const char* serial;
    } cases[] = {
        {10, 0x0100, 3, 0x0101, "S1"},
        {10, 0x0100, 0, 0x0100, ""},
        {10, 0x0101, 3, 0x0101, "S1"},
        {2, 0x0100, 3, 0x0100, "S1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.product << " " << c.release << " " << c.serial_index);
        // Each case gets a fresh simulated bus built from its own numbers.
        SimulatedDevices devices(
            R"({"usb": [{"name": "zebcam0", "product_id": )" + std::to_string(c.product) +
            R"(, "release": )" + std::to_string(c.release) +
            R"(, "serial": "S1", "serial_index": )" + std::to_string(c.serial_index) + "}]}");
        zeb_handle h = -1;
        ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
        int32_t fw = 0;
        ZEBGetFWRevision(h, &fw);
        EXPECT_EQ(fw, c.fwrev);
        // The buffer is pre-filled with "x", so the empty answer for a device without serial text
        // is seen to be written.
        char serial[8] = "x";
        EXPECT_EQ(ZEBGetSerialString(h, serial, sizeof serial), 0);
        EXPECT_STREQ(serial, c.serial);
        ZEBClose(h);
    }
}

TEST_F(Connection, EveryFailureUndoesTheConnection)
{
    // The cases fail at different stages: the domain checks, the name lookup, reading the
    // descriptor, and a null name. Each one must log "connect() error" with its code and text and
    // leave nothing behind.
    struct Case {
        const char* what;
        const char* description;
        const char* name;
        zeb_domain domain;
        int error;
        const char* line;  // a warning the failure logs
    } cases[] = {
        {"unknown interface", two_devices, "zebcam0", 0x0104, ZEB_ERR_INVALID, nullptr},
        {"unknown device type", two_devices, "zebcam0", 0x0402, ZEB_ERR_INVALID, nullptr},
        {"no such device", two_devices, "zebcam5", raw_usb, ZEB_ERR_NO_DEVICE, nullptr},
        {"descriptor fails",
         R"({"usb": [{"name": "zebcam0", "product_id": 10, "faults": [{"on": "descriptor", "fail": true}]}]})",
         "zebcam0", raw_usb, ZEB_ERR_NO_DEVICE, "Couldn't read device description, error: 31"},
        {"no name", two_devices, nullptr, raw_usb, ZEB_ERR_INVALID, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedDevices devices(c.description);
        log.clear();
        zeb_handle h = -1;
        EXPECT_EQ(ZEBOpen(&h, c.name, c.domain), c.error);
        // Only the descriptor case logs a warning of its own before the connect() one.
        if (c.line) {
            EXPECT_TRUE(log.has("WARN", c.line));
        }
        EXPECT_TRUE(log.has("WARN", "connect() error " + std::to_string(c.error) + " [" +
                                        zeb_strerror(c.error) + "]"));
        expect_nothing_left();
    }
    // The wrong device type is refused only after the device was described.
    SimulatedDevices devices(two_devices);
    log.clear();
    zeb_handle h = -1;
    // The result is not checked here. The " fwrev" line shows that the device was described before
    // the type was refused, and no simulated handle may stay open after it.
    ZEBOpen(&h, "zebcam0", 0x0402);
    EXPECT_TRUE(log.has("INFO", " fwrev: 0x0120"));
    EXPECT_EQ(sim::open_handles(), 0);
}

TEST_F(Connection, SerialStringFailureLeavesTheDeviceWithoutSerial)
{
    // Reading the serial string fails, yet the open still succeeds; it stores no serial and logs
    // no "Serial:" line.
    SimulatedDevices devices(
        R"({"usb": [{"name": "zebcam0", "product_id": 10, "serial": "S", "faults": [{"on": "string", "fail": true}]}]})");
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
    EXPECT_EQ(zeb_devices[h]->serial, nullptr);
    EXPECT_FALSE(log.contains("Serial:"));
}

TEST_F(Connection, OverlongNameIsRefusedBeforeAnythingIsOpened)
{
    SimulatedDevices devices(two_devices);
    // This 306-character name is refused as invalid before any device is opened or described.
    const std::string name = "zebcam" + std::string(300, '0');
    zeb_handle h = -1;
    EXPECT_EQ(ZEBOpen(&h, name.c_str(), raw_usb), ZEB_ERR_INVALID);
    EXPECT_FALSE(log.has("INFO", "Getting Device configuration."));
    expect_nothing_left();
    // The longest name that fits is accepted as far as naming goes.
    const std::string fits = "zebcam" + std::string(ZEB_MAX_DEVICE_NAME - 6, '0');
    // Exactly ZEB_MAX_DEVICE_NAME characters pass the length check; the open fails only because no
    // such device exists.
    EXPECT_EQ(ZEBOpen(&h, fits.c_str(), raw_usb), ZEB_ERR_NO_DEVICE);
}

TEST_F(Connection, FailingDriverOpenIsUndone)
{
    SimulatedDevices devices(two_devices);
    // The driver's open fails with ZEB_ERR_IO. ZEBOpen returns that code unchanged, logs it as an
    // "open()" error, and undoes the connection.
    g_open_result = ZEB_ERR_IO;
    zeb_handle h = -1;
    EXPECT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", std::string("open() error -5 [") + zeb_strerror(-5) + "]"));
    expect_nothing_left();
}

TEST_F(Connection, CloseReleasesEverything)
{
    SimulatedDevices devices(two_devices);
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
    // An open device holds one simulated handle; close must release it along with everything else.
    EXPECT_EQ(sim::open_handles(), 1);
    EXPECT_EQ(ZEBClose(h), 0);
    expect_nothing_left();
}

}  // namespace
