// USB devices unplugged and plugged in again, in the middle of a download:
// from their description, on the simulated clock and from a test; what the
// library then returns, lists and opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "libzeb/contract/kernel_driver.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/device_interceptor.h"

namespace {

const std::string serial = R"(, "serial": "HP-1")";
const zeb_domain cameras = ZEB_IFACE_USB | ZEB_TYPE_CAMERA;

// The names a list holds ("zebcam0" of "zebcam0;ZC-3200").
std::vector<std::string> listed(zeb_domain domain)
{
    char** list = nullptr;
    std::vector<std::string> names;
    if (ZEBList(domain, &list) != 0)
        return names;
    for (char** e = list; e && *e; ++e)
        names.emplace_back(std::string(*e).substr(0, std::string(*e).find(';')));
    ZEBFreeList(list);
    return names;
}

bool listed_anyhow(const std::string& name)
{
    const auto by_name = listed(cameras);
    const auto by_port = listed(cameras | ZEB_DOMAIN_BY_PORT);
    return std::count(by_name.begin(), by_name.end(), name) == 1 && !by_port.empty();
}

bool listed_nowhere(const std::string& name)
{
    const auto by_name = listed(cameras);
    return std::count(by_name.begin(), by_name.end(), name) == 0 &&
           listed(cameras | ZEB_DOMAIN_BY_PORT).empty();
}

class HotPlug : public CameraTest {};

// Three ways to pull the cable and put it back: the description's plug
// events (at 100 and 200 simulated seconds), events a test schedules on
// the simulated clock, and the test's hand at once.
struct Way {
    const char* what;
    std::string events;  // more fields of the device
    std::function<void()> unplug, plug;
};

std::vector<Way> ways()
{
    return {
        {"described plug events, on the simulated clock",
         R"(, "hotplug": [{"at": 100, "unplug": true}, {"at": 200, "plug": true}])",
         [] { sim::advance_time(100 - sim::simulated_time()); },
         [] { sim::advance_time(200 - sim::simulated_time()); }},
        {"plug events a test schedules on the simulated clock", "",
         [] {
             ASSERT_TRUE(sim::set_plugged("zebcam0", false, sim::simulated_time() + 50));
             ASSERT_TRUE(listed_anyhow("zebcam0")) << "unplugged before its time";
             sim::advance_time(50);
         },
         [] {
             ASSERT_TRUE(sim::set_plugged("HP-1", true, sim::simulated_time() + 50));
             sim::advance_time(50);
         }},
        {"the test's hand, at once", "", [] { ASSERT_TRUE(sim::set_plugged("zebcam0", false)); },
         [] { ASSERT_TRUE(sim::set_plugged("zebcam0", true)); }},
    };
}

// The frame is 100 x 1000 pixels.  A product-10 camera streams it in four
// reads (the second brings rows 325 on); the library reads a product-2
// camera's rows in batches of 64 by request.
struct Family {
    int product;
    const char* release;
    int32_t rows_before;  // rows downloaded before the cable is pulled
};
const Family families[] = {{10, "0x0220", 325}, {2, "0x0210", 64}};

std::string sensor()
{
    return R"(, "hwrev": "0x0201", "array": [100, 1000], "visible": [0, 0, 100, 1000])";
}

TEST_F(HotPlug, UnpluggedDuringADownloadThenPluggedInAgain)
{
    for (const Family& f : families)
        for (const Way& way : ways()) {
            SCOPED_TRACE(std::string("product ") + std::to_string(f.product) + ", " + way.what);
            open(camera_description(f.product, f.release, sensor(), serial + way.events));
            ASSERT_GE(h, 0);
            ASSERT_TRUE(listed_anyhow("zebcam0"));
            ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 1000), 0);
            ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
            ASSERT_EQ(ZEBExposeFrame(h), 0);
            wait(1);
            const std::vector<uint16_t> want = pattern_image(0, 0, 100, 1000);
            std::vector<uint16_t> row(100);
            for (int32_t r = 0; r < f.rows_before; ++r) {
                ASSERT_EQ(ZEBGrabRow(h, row.data(), 100), 0);
                ASSERT_TRUE(std::equal(row.begin(), row.end(), want.begin() + r * 100))
                    << "row " << r;
            }

            way.unplug();
            log.clear();
            // The next row needs the camera: a product-10 download reads it
            // and fails the row whose data did not arrive; a product-2 row
            // request fails.
            const int32_t result = ZEBGrabRow(h, row.data(), 100);
            EXPECT_TRUE(log.has("FAIL", "    Transfer failed, error: 1167"))
                << "the system's word for a device that is gone";
            EXPECT_EQ(result, ZEB_ERR_IO);
            if (f.product == 10) {
                EXPECT_TRUE(log.has("FAIL", "Read failed..."));
                EXPECT_TRUE(log.has("FAIL", "Row " + std::to_string(f.rows_before) +
                                                " of the frame did not arrive."));
            }
            uint32_t status = 0;
            double celsius = 0;
            if (f.product == 10) {  // (product 2 reports no status)
                EXPECT_EQ(ZEBGetDeviceStatus(h, &status), ZEB_ERR_IO);
            }
            EXPECT_EQ(ZEBGetTemperature(h, &celsius), ZEB_ERR_IO);
            EXPECT_TRUE(listed_nowhere("zebcam0"));
            zeb_handle other = -1;
            EXPECT_NE(ZEBOpen(&other, "zebcam0", cameras), 0);

            way.plug();
            EXPECT_TRUE(listed_anyhow("zebcam0"));
            // The handle opened before the unplug reaches the camera no
            // more, as a removed device's handle; it still closes.
            EXPECT_EQ(ZEBGetTemperature(h, &celsius), ZEB_ERR_IO);
            EXPECT_EQ(ZEBClose(h), 0);
            h = -1;
            ASSERT_EQ(ZEBOpen(&h, "zebcam0", cameras), 0);
            ASSERT_EQ(ZEBSetImageArea(h, 0, 0, 100, 1000), 0);
            ASSERT_EQ(ZEBSetExposureTime(h, 0), 0);
            ASSERT_EQ(ZEBExposeFrame(h), 0);
            wait(1);
            EXPECT_EQ(grab(1000, 100), want) << "a whole frame after the camera came back";
        }
}

// A read that waits for a device's reply (a classic wheel answers its home
// request once it is home, which on the manual clock never comes) ends as
// soon as the device is unplugged, well within the request's time-out of
// a minute.
TEST_F(HotPlug, ARequestWaitingForTheDeviceEndsWhenItIsUnplugged)
{
    simulate(R"({"time_scale": 0, "usb": [{"name": "zebfil0", "product_id": 7,
                                          "wheel": {"hwtype": 2, "start": 100}}]})");
    std::atomic<bool> reading{false};
    DeviceInterceptor reads([&](uint32_t code) {
        if (code == ZEB_USB_IOCTL_BULK_READ)
            reading = true;
    });
    zeb_handle wheel = -1;
    ASSERT_EQ(ZEBOpen(&wheel, "zebfil0", ZEB_IFACE_USB | ZEB_TYPE_FILTERWHEEL), 0);
    reading = false;
    std::future<int32_t> home =
        std::async(std::launch::async, [&] { return ZEBHomeDevice(wheel); });
    // Once the reply is asked for, the read soon waits for it (were the
    // cable pulled before, the read would fail at once all the same).
    while (!reading)
        zp::sleep_ms(1);
    zp::sleep_ms(100);
    ASSERT_TRUE(sim::set_plugged("zebfil0", false));
    ASSERT_EQ(home.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(home.get(), ZEB_ERR_IO);
    EXPECT_EQ(ZEBClose(wheel), 0);
}

TEST_F(HotPlug, OnlyKnownDevicesArePlugged)
{
    simulate(camera_description(10, "0x0220", sensor(), serial));
    EXPECT_FALSE(sim::set_plugged("zebcam9", false));
    EXPECT_FALSE(sim::set_plugged("HP-2", false));
    EXPECT_TRUE(sim::set_plugged("ZEBCAM0", false)) << "names compare as Windows names do";
    EXPECT_TRUE(listed_nowhere("zebcam0"));
    sim::disable();
    EXPECT_FALSE(sim::set_plugged("zebcam0", true)) << "no simulation";
}

}  // namespace
