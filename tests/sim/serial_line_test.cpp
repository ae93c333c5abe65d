// Simulated serial devices through the platform's serial services: speed,
// read time-outs and simulated time behave alike whether the port is served
// behind a pseudo-terminal (Linux: the termios code runs) or inside the
// process (Windows).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "sim/sim.h"
#include "support/simulated_devices.h"

namespace {

double seconds_since(int64_t start)
{
    return double(zp::perf_counter() - start) / double(zp::perf_frequency());
}

std::string echo_device(uint32_t baud, double delay, double time_scale)
{
    return R"({"time_scale": )" + std::to_string(time_scale) +
           R"(, "serial": [{"port": "COM1", "model": "echo", "baud": )" + std::to_string(baud) +
           R"(, "delay": )" + std::to_string(delay) + "}]}";
}

enum class Served { behind_pty, in_process };

class SerialLine : public ::testing::TestWithParam<Served> {
protected:
    void SetUp() override { sim::serve_serial_in_process(GetParam() == Served::in_process); }
    void TearDown() override
    {
        if (port_ != zp::invalid_device) {
            EXPECT_TRUE(zp::close_device(port_));
        }
        sim::disable();
        sim::serve_serial_in_process(false);
    }

    // Opens the port as the library does, at `baud`, with the time-outs of
    // its exchanges: 100 ms between bytes, 1 ms a byte, `constant_ms`.
    void open(const char* path, uint32_t baud, uint32_t constant_ms)
    {
        port_ = zp::open_device(path, zp::access_read | zp::access_write, zp::share_none);
        ASSERT_NE(port_, zp::invalid_device) << path << " error " << zp::last_error();
        ASSERT_TRUE(zp::configure_serial(port_, baud));
        timeouts(constant_ms);
    }
    void timeouts(uint32_t constant_ms, uint32_t interval_ms = 100)
    {
        ASSERT_TRUE(zp::set_serial_timeouts(port_, {interval_ms, 1, constant_ms}));
    }
    void send(const char* text)
    {
        uint32_t put = 0;
        ASSERT_TRUE(zp::write_device(port_, text, uint32_t(std::strlen(text)), &put));
        ASSERT_EQ(put, std::strlen(text));
    }
    // What one read of `size` bytes gets.
    std::string receive(uint32_t size)
    {
        char buffer[64] = {};
        uint32_t got = 99;
        EXPECT_TRUE(zp::read_device(port_, buffer, size, &got));
        return std::string(buffer, got <= size ? got : 0);
    }

    zp::device_handle port_ = zp::invalid_device;
};

TEST_P(SerialLine, DeviceAnswersOnEitherNameOfItsPort)
{
    SimulatedDevices sim{echo_device(19200, 0, 1)};
    for (const char* path : {"\\\\.\\COM1", "\\\\?\\COM1", "\\\\.\\com1"}) {
        open(path, 19200, 1000);
        send("hello");
        EXPECT_EQ(receive(5), "hello") << path;
        EXPECT_TRUE(zp::close_device(port_));
        port_ = zp::invalid_device;
    }
}

// The library probes a device at 19200 and then at 1200 baud.
TEST_P(SerialLine, DeviceHearsOnlyItsOwnSpeed)
{
    SimulatedDevices sim{echo_device(1200, 0, 1)};
    open("\\\\.\\COM1", 19200, 200);
    send("ping");
    EXPECT_EQ(receive(4), "");
    ASSERT_TRUE(zp::configure_serial(port_, 1200));
    timeouts(1000);
    send("ping");
    EXPECT_EQ(receive(4), "ping");
}

TEST_P(SerialLine, SilentDeviceEndsAReadAtItsTimeOut)
{
    SimulatedDevices sim{echo_device(1200, 0, 1)};
    open("\\\\.\\COM1", 19200, 200);  // the device cannot hear this speed
    send("??");
    const int64_t start = zp::perf_counter();
    char buffer[2];
    uint32_t got = 99;
    EXPECT_TRUE(zp::read_device(port_, buffer, 2, &got));  // a time-out is no error
    const double took = seconds_since(start);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(took, 0.19);  // 200 ms + 1 ms a byte, less the clock's grain
    EXPECT_LT(took, 5.0);
}

TEST_P(SerialLine, GapBetweenBytesEndsAShortReply)
{
    SimulatedDevices sim{echo_device(19200, 0, 1)};
    open("\\\\.\\COM1", 19200, 20000);
    send("abc");
    const int64_t start = zp::perf_counter();
    EXPECT_EQ(receive(10), "abc");  // 100 ms after the last byte, not 20 s
    EXPECT_LT(seconds_since(start), 5.0);
}

TEST_P(SerialLine, DeviceTakesSimulatedTimeToAnswer)
{
    // Two simulated seconds take two real ones at first...
    SimulatedDevices sim{echo_device(19200, 2, 1)};
    open("\\\\.\\COM1", 19200, 200);
    send("slow");
    EXPECT_EQ(receive(4), "");
    // ... and a thousandth of that once time runs faster: the reply still
    // waiting comes at once.
    sim::set_time_scale(0.001);
    timeouts(2000);
    EXPECT_EQ(receive(4), "slow");
    EXPECT_GE(sim::simulated_time(), 2.0);
}

TEST_P(SerialLine, ManualTimeHoldsRepliesUntilAdvanced)
{
    SimulatedDevices sim{echo_device(19200, 0.5, 0)};
    open("\\\\.\\COM1", 19200, 100);
    send("tick");
    EXPECT_EQ(receive(4), "");
    sim::advance_time(0.4);
    EXPECT_EQ(receive(4), "");
    sim::advance_time(0.1);
    timeouts(2000);
    EXPECT_EQ(receive(4), "tick");
    EXPECT_EQ(sim::simulated_time(), 0.5);
}

// Dropping the input forgets the replies that have reached the port; one
// still on its way arrives later.
TEST_P(SerialLine, DroppingInputForgetsWhatHasArrivedOnly)
{
    SimulatedDevices sim{echo_device(19200, 0.5, 0)};
    open("\\\\.\\COM1", 19200, 100);
    // Each read that finds nothing gives the device the time to hear.
    send("old");  // answered at 0.5 s
    EXPECT_EQ(receive(3), "");
    sim::advance_time(0.25);
    send("new");  // answered at 0.75 s
    EXPECT_EQ(receive(3), "");
    sim::advance_time(0.25);
    ASSERT_TRUE(sim::settle_serial_line("COM1", 10000));
    ASSERT_TRUE(zp::drop_serial_input(port_));
    sim::advance_time(0.25);
    ASSERT_TRUE(sim::settle_serial_line("COM1", 10000));
    timeouts(2000);
    EXPECT_EQ(receive(6), "new");
}

TEST_P(SerialLine, PortHasOneUserAtATime)
{
    SimulatedDevices sim{echo_device(19200, 0, 1)};
    open("\\\\.\\COM1", 19200, 100);
    EXPECT_EQ(zp::open_device("\\\\.\\COM1", zp::access_read | zp::access_write, zp::share_none),
              zp::invalid_device);
    EXPECT_EQ(zp::last_error(), zp::error_access_denied);
    EXPECT_TRUE(zp::close_device(port_));
    port_ = zp::invalid_device;
    open("\\\\.\\COM1", 19200, 100);  // free again
}

std::string served_name(const ::testing::TestParamInfo<Served>& info)
{
    return info.param == Served::behind_pty ? "BehindPty" : "InProcess";
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, SerialLine, ::testing::Values(Served::in_process), served_name);
#else
INSTANTIATE_TEST_SUITE_P(Linux, SerialLine,
                         ::testing::Values(Served::behind_pty, Served::in_process), served_name);
#endif

}  // namespace
