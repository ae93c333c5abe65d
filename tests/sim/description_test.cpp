// Describing simulated devices in JSON: what is accepted, and what an error
// in a description tells its author.
#include <gtest/gtest.h>

#include <string>

#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "sim/sim.h"
#include "support/library_session.h"
#include "support/temp_dir.h"

namespace {

// These tests give the simulator their descriptions themselves.
class Description : public LibrarySession {
protected:
    // These tests call sim::configure directly, so the simulator is disabled after the library
    // session's own teardown to drop whatever description the test left.
    void TearDown() override
    {
        LibrarySession::TearDown();
        sim::disable();
    }
};

// Each message is a path into the JSON, such as usb[0].faults[0].on, followed by the reason, and
// it is compared whole.
TEST_F(Description, MistakesAreNamedWithTheirPlace)
{
    struct Case {
        const char* json;
        // The exact text that sim::configure must put into its error string for the json beside
        // it.
        const char* message;
    } cases[] = {
        {R"({"usb": [{"name": "x"}]})", "usb[0]: product_id is missing"},
        {R"({"usb": [{"product_id": 70000}]})", "usb[0].product_id: too large (at most 65535)"},
        {R"({"usb": [{"product_id": "ten"}]})", "usb[0].product_id: expected a number"},
        {R"({"usb": [{"product_id": 10, "model": "toaster"}]})",
         "usb[0].model: unknown device model \"toaster\""},
        {R"({"usb": [{"product_id": 10, "faults": [{"on": "bulk_in"}]}]})",
         "usb[0].faults[0]: give exactly one of fail, unplug, mute, end_stream, deliver or delay"},
        {R"({"usb": [{"product_id": 10, "faults": [{"on": "sideways", "fail": true}]}]})",
         "usb[0].faults[0].on: expected bulk_in, bulk_out, descriptor or string"},
        {R"({"usb": [{"product_id": 10, "faults": [{"on": "bulk_out", "delay": 1}]}]})",
         "usb[0].faults[0].delay: only a bulk_in transfer can come late"},
        {R"({"usb": [{"product_id": 10, "hotplug": [{"at": 5}]}]})",
         "usb[0].hotplug[0]: give exactly one of unplug or plug"},
        {R"({"usb": [{"product_id": 10, "hotplug": [{"unplug": true}]}]})",
         "usb[0].hotplug[0]: at is missing"},
        {R"({"usb": [{"product_id": 10, "hotplug": [{"at": -1, "plug": true}]}]})",
         "usb[0].hotplug[0].at: expected a number of at least 0"},
        {R"({"usb": [{"product_id": 10, "hotplug": {"at": 1}}]})",
         "usb[0].hotplug: expected a list of plug events"},
        {R"({"usb": {}})", "usb: expected a list of devices"},
        {R"({"time_scale": -1})", "time_scale: expected a number of at least 0"},
        {R"({"usb": [{"product_id": 7, "model": "camera"}]})",
         "usb[0].model: a camera needs product_id 2, 10 or 0x100 to 0x10F"},
        {R"({"usb": [{"product_id": 10, "camera": {"array": [1, 2, 3]}}]})",
         "usb[0].camera.array: expected a list of 2 values"},
        {R"({"usb": [{"product_id": 2, "camera": {"calibration": {"slope": "steep"}}}]})",
         "usb[0].camera.calibration.slope: expected a number"},
        {R"({"usb": [{"product_id": 10, "faults": [{"on": "bulk_in", "fail": "yes"}]}]})",
         "usb[0].faults[0].fail: expected true or false"},
        {R"({"world": {"sky.brightness": "dark"}})", "world.sky.brightness: expected a number"},
        {R"({"world": [1]})", "world: expected an object"},
        {R"({"serial": {}})", "serial: expected a list of devices"},
        {R"({"serial": [{"model": "echo"}]})", "serial[0]: port is missing"},
        {R"({"serial": [{"port": "COM1"}]})", "serial[0]: model is missing"},
        {R"({"serial": [{"port": "COM1", "model": "modem"}]})",
         "serial[0].model: unknown device model \"modem\""},
        {R"({"serial": [{"port": "\\\\.\\COM1", "model": "echo"}]})",
         "serial[0].port: expected a port name such as COM1"},
        {R"({"serial": [{"port": "COM1", "model": "echo"}, {"port": "com1", "model": "echo"}]})",
         "serial[1].port: com1 is taken by another device"},
        {R"({"serial": [{"port": "COM1", "model": "echo", "baud": 0}]})",
         "serial[0].baud: expected a speed above 0"},
        {R"({"serial": [{"port": "COM1", "model": "echo", "delay": -1}]})",
         "serial[0].delay: expected a number of at least 0"},
        {R"({"parallel": [{"name": "lpt9", "model": "echo"}]})", "parallel[0]: base is missing"},
        {R"({"parallel": [{"name": "ccdpar0", "model": "scanner"}]})",
         "parallel[0].model: unknown device model \"scanner\""},
        {R"({"parallel": [{"name": "ccdpar0", "model": "echo"},
                          {"name": "lpt2", "base": "0x379", "model": "echo"}]})",
         "parallel[1].base: registers overlap those of ccdpar0"},
        {R"({"parallel": [{"name": "ccdpar0", "model": "echo"}, {"name": "CCDPAR0", "model": "echo"}]})",
         "parallel[1].name: CCDPAR0 is taken by another port"},
        {R"({"usb": [{"product_id": 7, "wheel": {"hwtype": 7}}]})",
         "usb[0].wheel.hwtype: code 7 is a focuser's"},
        {R"({"serial": [{"port": "COM1", "model": "focuser", "focuser": {"hwtype": 2}}]})",
         "serial[0].focuser.hwtype: code 2 is a filter wheel's"},
        {R"({"usb": [{"product_id": 6, "focuser": {"rate": 0}}]})",
         "usb[0].focuser.rate: expected a number above 0"},
        {R"({"usb": [{"product_id": 7, "wheel": {"slots": 3, "slot_steps": [10, 20]}}]})",
         "usb[0].wheel.slot_steps: expected 3 values"},
        {R"({"usb": [{"product_id": 7, "wheel": {"hwtype": 2, "slot_steps": [1, 2, 3, 4, 5, 6, 0]}}]})",
         "usb[0].wheel.slot_steps: expected a whole number from 1 to 4095"},
        {R"({"usb": [{"product_id": 6, "focuser": {"probe": {"coefficients": [1, 2]}}}]})",
         "usb[0].focuser.probe.coefficients: expected a list of 7 values"},
        {R"({"usb": [{"product_id": 6, "focuser": {"probe": {"raw": 40000}}}]})",
         "usb[0].focuser.probe.raw: expected a whole number from -32768 to 32767"},
        {R"({"usb": [{"product_id": 6, "focuser": {"extent": 100, "position": 101}}]})",
         "usb[0].focuser.position: too large (at most 100)"},
        {R"({"usb": [{"product_id": 7, "wheel": {"faults": [{"silent": true, "delay": 1}]}}]})",
         "usb[0].wheel.faults[0]: give exactly one of silent, reply, delay, deliver or stall"},
        {R"({"serial": [{"port": "COM1", "model": "wheel", "wheel": {"faults": [{"delay": -1}]}}]})",
         "serial[0].wheel.faults[0].delay: expected a number of at least 0"},
        {"/no/such/file.json", "cannot read /no/such/file.json"},
    };
    // All cases run in one test. Each configure must fail by itself, and after it zebcam0 must be
    // unreachable even as a raw device. The "\\\\.\\COM1" case is \\.\COM1 once the JSON is read,
    // and it is refused as a port name. The lpt2 case clashes because base 0x379 falls inside
    // ccdpar0's registers at 0x378 to 0x37A. com1 clashes with COM1 because the port names are
    // compared regardless of case.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::configure(c.json, &error)) << c.json;
        EXPECT_EQ(error, c.message);
        // A broken description simulates no devices at all.
        zeb_handle h = -1;
        // The raw domain asks for no device type, so this fails only when no device of that name
        // is simulated.
        EXPECT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_RAW), ZEB_ERR_NO_DEVICE);
    }
    // Texts that are not JSON, a number beyond a double's range among them.
    for (const char* text : {"{not json", R"({"time_scale": 1e999})"}) {
        // Only a prefix is checked: rfind(..., 0) == 0 holds when the error begins with "not valid
        // JSON: ", and the parser's own wording after it is left free.
        std::string error;
        EXPECT_FALSE(sim::configure(text, &error)) << text;
        EXPECT_EQ(error.rfind("not valid JSON: ", 0), 0u) << error;
    }
}

// A number given as a text is read as hexadecimal, so "0x000A" gives product 10 and "0x0123" gives
// release 0x0123; vendor_id is given as a plain decimal number and is accepted too.
TEST_F(Description, NumbersMayBeWrittenInHexadecimalTexts)
{
    ASSERT_TRUE(sim::configure(
        R"({"usb": [{"name": "zebcam0", "product_id": "0x000A", "release": "0x0123", "vendor_id": 1234}]})"));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_RAW), 0);
    // zeb_devices is the library's table indexed by handle; devid holds the USB product id and
    // fwrev the release.
    EXPECT_EQ(zeb_devices[h]->devid, 10);
    EXPECT_EQ(zeb_devices[h]->fwrev, 0x0123);
    ZEBClose(h);
}

// A description that is not JSON text is taken as a path and the file's contents are configured.
TEST_F(Description, DescriptionFromAFile)
{
    TempDir dir;
    write_file(dir.file("devices.json"), R"({"usb": [{"name": "zebfil0", "product_id": 7}]})");
    ASSERT_TRUE(sim::configure(dir.file("devices.json")));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebfil0", ZEB_IFACE_USB | ZEB_TYPE_RAW), 0);
    EXPECT_EQ(zeb_devices[h]->devid, 7);
    ZEBClose(h);
}

// "default" names a built-in set in which zebcam0 is product 10 and zebpro0 and zebpro1 are both
// product 2, told apart by their releases 0x0150 and 0x0210.
TEST_F(Description, DefaultSetHasACameraOfEachUsbFamily)
{
    ASSERT_TRUE(sim::configure("default"));
    struct Case {
        const char* name;
        int32_t devid, fwrev;
    } cases[] = {{"zebcam0", 10, 0x0220}, {"zebpro0", 2, 0x0150}, {"zebpro1", 2, 0x0210}};
    for (const auto& c : cases) {
        zeb_handle h = -1;
        // Each one opens in the camera domain, not just as a raw device.
        ASSERT_EQ(ZEBOpen(&h, c.name, ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0) << c.name;
        EXPECT_EQ(zeb_devices[h]->devid, c.devid);
        EXPECT_EQ(zeb_devices[h]->fwrev, c.fwrev);
        // Each handle is closed before the next device is opened.
        ZEBClose(h);
    }
}

}  // namespace
