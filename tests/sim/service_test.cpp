// The simulator service (ZEB_SIM=service:<description>): one set of devices
// served to several processes as hardware serves them, started by the
// first process that asks and ended once none is left; the same devices as
// a process would simulate inside itself.  On Windows there is none: the
// devices are simulated inside the process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "platform/platform.h"
#include "sim/bus/bus.h"
#include "sim/sim.h"
#include "support/environment.h"
#include "support/library_session.h"
#include "support/process.h"
#include "support/sky_frames.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include "platform/posix/runtime_dir.h"
#include "sim/service/service_client.h"
#endif

namespace {

// Every list a program can ask for, entry by entry.
std::vector<std::string> every_list()
{
    std::vector<std::string> all;
    for (zeb_domain d :
         {0x0101u, 0x0102u, 0x0102u | ZEB_DOMAIN_BY_PORT, 0x0202u, 0x0203u, 0x0302u, 0x0303u}) {
        char** list = nullptr;
        if (ZEBList(d, &list) != 0)
            continue;
        for (char** e = list; e && *e; ++e)
            all.push_back(std::to_string(d) + " " + *e);
        ZEBFreeList(list);
    }
    return all;
}

class Service : public LibrarySession {
protected:
    void TearDown() override
    {
        LibrarySession::TearDown();
        set_environment("ZEB_SIM", "");
    }
    TempDir dir;
};

#ifdef _WIN32

TEST_F(Service, OnWindowsTheDevicesAreSimulatedInsideTheProcess)
{
    std::string error;
    EXPECT_TRUE(sim::configure("service:default", &error)) << error;
    EXPECT_FALSE(every_list().empty());
    EXPECT_EQ(every_list(), (sim::configure("default"), every_list()));
}

#else

// Where the service of a description listens.
std::string socket_of(const std::string& description)
{
    std::string described = description, error;
    return zp::posix::runtime_dir() + "/" + sim::service_endpoint(&described, &error) + ".sock";
}

bool wait_until(const std::function<bool()>& done, int limit_ms = 20000)
{
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= limit_ms)
            return false;
        zp::sleep_ms(10);
    }
    return true;
}

TEST_F(Service, TheFirstProcessStartsItAndItEndsOnceNoneIsLeft)
{
    const std::string file = dir.file("one.json");
    write_file(file,
               R"({"service": {"linger": 0.2}, "usb": [{"name": "zebcam0", "product_id": 10}]})");
    const std::string endpoint = socket_of(file);
    EXPECT_FALSE(zp::path_exists(endpoint.c_str()));
    simulate("service:" + file);
    EXPECT_TRUE(zp::path_exists(endpoint.c_str())) << "started by the first process";
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
    ASSERT_EQ(ZEBClose(h), 0);
    stop_simulating();
    EXPECT_TRUE(wait_until([&] { return !zp::path_exists(endpoint.c_str()); }))
        << "still serving with nobody connected";
    // Asked again, it starts again.
    simulate("service:" + file);
    EXPECT_TRUE(zp::path_exists(endpoint.c_str()));
}

// The built-in devices, in a file of their own (a service started afresh):
// every list, and a frame of each USB camera, the same as when simulated
// inside the process.
TEST_F(Service, ItServesWhatAProcessWouldSimulate)
{
    write_file(dir.file("default.json"), sim::default_devices);
    // A frame of a camera, once its exposure is over and its rows are
    // there (rows grabbed before then do not arrive).
    auto frame_of = [](const char* camera) {
        zeb_handle h = -1;
        std::vector<uint16_t> pixels;
        EXPECT_EQ(ZEBOpen(&h, camera, ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0) << camera;
        FrameRequest frame;
        int32_t right = 0, bottom = 0;
        EXPECT_EQ(ZEBGetVisibleArea(h, &frame.left, &frame.top, &right, &bottom), 0);
        frame.right = frame.left + 64;
        frame.bottom = frame.top + 48;
        std::string doing;
        EXPECT_EQ(take_frame(h, frame, &pixels, &doing), 0) << camera << ": " << doing;
        ZEBClose(h);
        return pixels;
    };
    simulate(dir.file("default.json"));
    const std::vector<std::string> lists = every_list();
    const auto frame10 = frame_of("zebcam0"), frame2 = frame_of("zebpro0");
    simulate("service:" + dir.file("default.json"));
    EXPECT_EQ(every_list(), lists);
    EXPECT_EQ(lists.size(), 12u);
    EXPECT_EQ(frame_of("zebcam0"), frame10);
    EXPECT_EQ(frame_of("zebpro0"), frame2);
}

// A program started beside this one sees the devices as this one leaves
// them, and the reverse: a focuser moved, a camera exposed, a wheel
// unplugged.
TEST_F(Service, ProgramsShareItsDevices)
{
    write_file(dir.file("default.json"), sim::default_devices);
    const std::string simulation = "service:" + dir.file("default.json");
    simulate(simulation);
    set_environment("ZEB_SIM", simulation);
    const RunResult moved = run_program("zeb", {"focus", "zebfoc0", "--to", "29600"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(sim::quantity("zebfoc0.position"), 29600.0);
    const RunResult exposed =
        run_program("zeb", {"expose", "zebcam0", "--bias", "--out", dir.file("bias.fits")});
    EXPECT_EQ(exposed.status, 0) << exposed.err;
    EXPECT_EQ(sim::quantity("zebcam0.exposures"), 1.0);
    ASSERT_TRUE(sim::set_plugged("zebfil0", false));
    const RunResult listed = run_program("zeb", {"list"});
    EXPECT_EQ(listed.out.find("zebfil0"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("zebfil1"), std::string::npos) << listed.out;
    sim::set_quantity("zebfoc0.position", 100);  // (the world is shared too)
    EXPECT_EQ(sim::quantity("zebfoc0.position"), 100.0);
}

// Faults a test puts on the service's devices while they run, and takes
// off again, reach them as inside the process; a fault for no device is
// refused with the reason.
TEST_F(Service, FaultsPutOnItsDevicesReachThem)
{
    write_file(dir.file("echo.json"),
               R"({"usb": [{"name": "zebecho0", "product_id": 10, "model": "echo"}]})");
    simulate("service:" + dir.file("echo.json"));
    std::string error;
    EXPECT_FALSE(sim::add_faults("zebecho9", R"([{"on": "bulk_in", "fail": true}])", &error));
    EXPECT_EQ(error, "zebecho9: no such simulated device");
    EXPECT_FALSE(sim::add_faults("zebecho0", R"([{"on": "bulk_in"}])", &error));
    EXPECT_EQ(error,
              "zebecho0.faults[0]: give exactly one of fail, unplug, mute, end_stream, deliver or "
              "delay");
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebecho0", ZEB_IFACE_USB | ZEB_TYPE_RAW), 0);
    uint8_t data[4] = {1, 2, 3, 4};
    int32_t length = 4;
    ASSERT_EQ(ZEBUsbBulkIO(h, 0x01, data, &length), 0);
    ASSERT_TRUE(
        sim::add_faults("zebecho0", R"([{"on": "bulk_in", "count": 0, "fail": true}])", &error))
        << error;
    uint8_t back[4] = {};
    length = 4;
    EXPECT_NE(ZEBUsbBulkIO(h, 0x81, back, &length), 0) << "the fault reached the device";
    sim::clear_faults("zebecho0");
    length = 4;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, back, &length), 0) << "healthy again";
    EXPECT_EQ(length, 4);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(ZEBClose(h), 0);
}

TEST_F(Service, ADescriptionItCannotReadIsTold)
{
    struct Case {
        std::string description;
        std::string error;
    } cases[] = {
        {R"({"usb": 5})", "usb: expected a list of devices"},
        {dir.file("missing.json"), "cannot read " + dir.file("missing.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::string error;
        EXPECT_FALSE(sim::configure("service:" + c.description, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(every_list().empty());
        std::string inside;
        sim::configure(c.description, &inside);
        EXPECT_EQ(inside, error) << "told as when simulated inside the process";
    }
}

// A device file that one user at a time may open (a parallel port's
// driver) is taken by a program that then dies: the service closes it.
TEST_F(Service, AProgramThatDiesLeavesNothingOpen)
{
    write_file(dir.file("default.json"), sim::default_devices);
    const std::string simulation = "service:" + dir.file("default.json");
    simulate(simulation);
    const char* const port = "\\\\.\\ccdpar0";
    Process holder("camera_user", {simulation, port, "hold-file", dir.file("held")});
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(wait_for_file(dir.file("held"), 20000));
    EXPECT_EQ(zp::open_device(port, zp::access_read | zp::access_write, zp::share_none),
              zp::invalid_device);
    EXPECT_EQ(zp::last_error(), zp::error_access_denied) << "taken by the other program";
    holder.kill();
    zp::device_handle h = zp::invalid_device;
    EXPECT_TRUE(wait_until([&] {
        h = zp::open_device(port, zp::access_read | zp::access_write, zp::share_none);
        return h != zp::invalid_device;
    })) << "still taken after its program died";
    zp::close_device(h);
}

#endif

}  // namespace
