// With simulated devices, each path reaches the device it names: USB devices
// and the parallel-port driver are served by the simulator, serial ports
// reach their simulated device, port registers its register model, and
// every other path is absent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libzeb/contract/kernel_driver.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/simulated_devices.h"

namespace {

const char devices[] = R"({
  "usb": [{"name": "zebfil0", "product_id": 7, "serial": "FW-1"}],
  "serial": [{"port": "COM1", "model": "echo"}],
  "parallel": [{"name": "ccdpar0", "model": "echo"}]
})";

class Routing : public ::testing::Test {
protected:
    SimulatedDevices sim{devices};
};

TEST_F(Routing, EachSimulatedPathReachesItsDevice)
{
    // USB: the kernel driver's device descriptor.
    zp::device_handle usb = zp::open_device("\\\\.\\zebfil0", zp::access_write, zp::share_write);
    ASSERT_NE(usb, zp::invalid_device);
    uint8_t descriptor[18] = {};
    uint32_t got = 0;
    ASSERT_TRUE(zp::device_control(usb, ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR, nullptr, 0, descriptor,
                                   sizeof descriptor, &got));
    EXPECT_EQ(got, 18u);
    EXPECT_EQ(zeb_parse_device_descriptor(descriptor).product_id, 7);
    // A USB device is no serial port.
    EXPECT_FALSE(zp::configure_serial(usb, 19200));
    EXPECT_EQ(zp::last_error(), zp::error_invalid_function);
    EXPECT_TRUE(zp::close_device(usb));

    // The parallel-port driver: the request comes back from the echo device.
    zp::device_handle par =
        zp::open_device("\\\\.\\CCDPAR0", zp::access_read | zp::access_write, zp::share_none);
    ASSERT_NE(par, zp::invalid_device);
    uint32_t moved = 0;
    ASSERT_TRUE(zp::write_device(par, "\x01\x02", 2, &moved));
    EXPECT_EQ(moved, 2u);
    uint8_t reply[4] = {};
    ASSERT_TRUE(zp::read_device(par, reply, 4, &moved));
    EXPECT_EQ(moved, 2u);  // a short reply: all the device had
    EXPECT_EQ(reply[0], 1);
    EXPECT_EQ(reply[1], 2);
    EXPECT_TRUE(zp::close_device(par));

    // A serial port: whichever way it is served, its device echoes.
    zp::device_handle com =
        zp::open_device("\\\\?\\com1", zp::access_read | zp::access_write, zp::share_none);
    ASSERT_NE(com, zp::invalid_device);
    ASSERT_TRUE(zp::configure_serial(com, 19200));
    ASSERT_TRUE(zp::set_serial_timeouts(com, {100, 1, 2000}));
    ASSERT_TRUE(zp::write_device(com, "hi", 2, &moved));
    char echo[3] = {};
    ASSERT_TRUE(zp::read_device(com, echo, 2, &moved));
    EXPECT_EQ(moved, 2u);
    EXPECT_STREQ(echo, "hi");
    // ... and answers no kernel-driver requests.
    EXPECT_FALSE(zp::device_control(com, ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR, nullptr, 0,
                                    descriptor, sizeof descriptor, &got));
    EXPECT_EQ(zp::last_error(), zp::error_invalid_function);
    EXPECT_TRUE(zp::close_device(com));
    EXPECT_EQ(sim::open_handles(), 0);
}

TEST_F(Routing, PathsOfNoSimulatedDeviceAreAbsent)
{
    const char* absent[] = {"\\\\.\\zebfil1",
                            "\\\\.\\COM2",
                            "\\\\.\\ccdpar1",
                            "\\\\.\\/dev/null",
                            "/dev/ttyS0",
                            "\\\\?\\usb#vid_c0ec&pid_0007#other#x",
                            ""};
    for (const char* path : absent) {
        zp::set_last_error(0);
        EXPECT_EQ(zp::open_device(path, zp::access_read | zp::access_write, zp::share_none),
                  zp::invalid_device)
            << path;
        EXPECT_EQ(zp::last_error(), zp::error_file_not_found) << path;
    }
    EXPECT_EQ(sim::open_handles(), 0);
}

TEST_F(Routing, ParallelDriverTakesTheThreeTimeOuts)
{
    zp::device_handle par =
        zp::open_device("\\\\.\\ccdpar0", zp::access_read | zp::access_write, zp::share_none);
    ASSERT_NE(par, zp::invalid_device);
    const struct {
        uint32_t code;
        uint32_t value;
        const char* quantity;
    } timeouts[] = {
        {ZEB_PAR_IOCTL_SET_WRITE_TIMEOUT, 1000, "ccdpar0.write_timeout"},
        {ZEB_PAR_IOCTL_SET_DIRECTION_TIMEOUT, 250, "ccdpar0.direction_timeout"},
        {ZEB_PAR_IOCTL_SET_READ_TIMEOUT, 30000, "ccdpar0.read_timeout"},
    };
    for (const auto& t : timeouts) {
        uint32_t returned = 1;
        EXPECT_TRUE(zp::device_control(par, t.code, &t.value, 4, nullptr, 0, &returned));
        EXPECT_EQ(returned, 0u);
        // The driver's settings are there for the device on the port to see.
        EXPECT_EQ(sim::quantity(t.quantity), double(t.value)) << t.quantity;
    }
    uint32_t value = 5, returned = 0;
    EXPECT_FALSE(
        zp::device_control(par, ZEB_USB_IOCTL_BULK_READ, &value, 4, nullptr, 0, &returned));
    EXPECT_EQ(zp::last_error(), zp::error_invalid_function);
    EXPECT_FALSE(
        zp::device_control(par, ZEB_PAR_IOCTL_SET_READ_TIMEOUT, &value, 2, nullptr, 0, &returned));
    EXPECT_EQ(zp::last_error(), zp::error_invalid_parameter);
    EXPECT_TRUE(zp::close_device(par));
}

TEST_F(Routing, PortRegistersReachTheSimulatedPort)
{
    // ccdpar0 has its registers at 0x378..0x37A and 0x778..0x77A.
    uint8_t value = 0;
    EXPECT_FALSE(zp::read_port(0x378, &value));  // not acquired yet
    EXPECT_EQ(zp::last_error(), zp::error_access_denied);
    ASSERT_TRUE(zp::acquire_ports(0x378, 3));
    ASSERT_TRUE(zp::acquire_ports(0x778, 3));
    const uint16_t registers[] = {0x378, 0x379, 0x37A, 0x778, 0x779, 0x77A};
    for (uint16_t r : registers)
        ASSERT_TRUE(zp::write_port(r, uint8_t(r ^ 0x5A))) << r;
    for (uint16_t r : registers) {
        ASSERT_TRUE(zp::read_port(r, &value)) << r;
        EXPECT_EQ(value, uint8_t(r ^ 0x5A)) << r;
    }
    // Registers of no simulated port cannot be had.
    EXPECT_FALSE(zp::acquire_ports(0x278, 3));
    EXPECT_EQ(zp::last_error(), zp::error_access_denied);
    EXPECT_FALSE(zp::acquire_ports(0x37A, 2));  // 0x37B is not the port's
    EXPECT_FALSE(zp::read_port(0x278, &value));
    EXPECT_FALSE(zp::write_port(0x37B, 1));
}

TEST(RoutingOff, SystemPortRegistersNeedAcquiring)
{
    sim::disable();
    // Touching a register the system did not grant could end the process:
    // the platform refuses instead.
    uint8_t value = 0;
    EXPECT_FALSE(zp::read_port(0x3BC, &value));
    EXPECT_EQ(zp::last_error(), zp::error_access_denied);
    EXPECT_FALSE(zp::write_port(0x3BC, 0));
    EXPECT_EQ(zp::last_error(), zp::error_access_denied);
#if defined(_WIN32) && !defined(__i386__)
    // 64-bit Windows has no direct port access at all.
    EXPECT_FALSE(zp::acquire_ports(0x378, 3));
    EXPECT_EQ(zp::last_error(), zp::error_not_supported);
#endif
}

}  // namespace
