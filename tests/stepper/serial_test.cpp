// Wheels and focusers on serial ports: the connection's probe at 19200 and
// 1200 baud, the exchanges before and after the device's lock exists, the
// read time-outs, the port names, and listing the ports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libzeb/core/device_table.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "stepper_line.h"

namespace {

double stamp_of(const LogLine& line) { return std::stod(line.stamp); }

// Serial lines only: behind a pseudo-terminal and inside the process.
class SerialPort : public StepperLine {};

TEST_P(SerialPort, WrongEchoIsNoDevice)
{
    // Opened as "\\?\COM1" in domain 0x0203.
    EXPECT_EQ(try_open("wheel", R"({"faults": [{"request": "0x8000", "reply": "0x8001",
                                                 "count": 0}]})"),
              ZEB_ERR_NO_DEVICE);
    // It answers at 19200 baud only (with the wrong word): at 1200 it hears
    // nothing.
    EXPECT_TRUE(
        logged_in_order({"Attempting at 19200 baud...", "SER IOR: 02 [80 01]",
                         "Invalid echo, no ZEB serial device found.", "Attempting at 1200 baud...",
                         "read failed, only 0 of 2 bytes read", "Did not find a serial device."}))
        << ::testing::PrintToString(log.messages());
    EXPECT_FALSE(log.contains("Found device"));
    expect_nothing_left();
}

TEST_P(SerialPort, DeviceAnsweringOnlyAt1200BaudIsFoundThere)
{
    simulate(describe("wheel", R"({"hwtype": 2})", 0.001, 1200));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "COM1", 0x0203), 0);
    // The probe runs before the device's lock exists: each exchange says so
    // and goes on without it.
    EXPECT_TRUE(logged_in_order({
        "Serial, opening port.",
        "Attempting at 19200 baud...",
        "lock(): Mutex is NULL!",
        "Could not lock device",
        "SER IOW: 02 [80 00]",
        "SER IOR: 00 [80 00]",
        "read failed, only 0 of 2 bytes read",
        "Attempting at 1200 baud...",
        "lock(): Mutex is NULL!",
        "Could not lock device",
        "SER IOW: 02 [80 00]",
        "SER IOR: 02 [80 00]",
        "Found device at 1200 baud...",
        "Creating named mutex \"CEC615E9917D4CEEBC2F2DE1B6D3E03BCOM1\"",
    })) << ::testing::PrintToString(log.messages());
    EXPECT_FALSE(log.contains("Found device at 19200"));
    // The silent 19200 attempt ends after its time-out, then the line rests
    // 50 ms before the second attempt.
    const auto lines = log.lines();
    double failed = -1, second = -1;
    for (const LogLine& l : lines) {
        if (l.message.rfind("Communication error: -5 [", 0) == 0 && failed < 0)
            failed = stamp_of(l);
        if (l.message == "Attempting at 1200 baud...")
            second = stamp_of(l);
    }
    ASSERT_GE(failed, 0);
    EXPECT_GE(second - failed, 0.045);
    // Once connected, exchanges run under the lock.
    log.clear();
    int32_t remaining = -1;
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_FALSE(log.contains("lock"));
    EXPECT_FALSE(log.contains("Could not"));
}

TEST_P(SerialPort, SilentDeviceEndsTheReadAfterItsTimeOut)
{
    const zeb_handle h = open("wheel", R"({"faults": [{"request": "0x7000", "silent": true,
                                           "count": 0}]})");
    ASSERT_GE(h, 0);
    const int64_t start = zp::perf_counter();
    int32_t remaining = -1;
    EXPECT_EQ(ZEBGetStepsRemaining(h, &remaining), ZEB_ERR_IO);
    const double took = seconds_since(start);
    EXPECT_TRUE(logged_in_order(
        {"SER IOW: 02 [70 00]", "SER IOR: 00 [70 00]", "read failed, only 0 of 2 bytes read"}));
    EXPECT_TRUE(log.contains("Communication error: -5 ["));
    EXPECT_EQ(remaining, -1);
    // 200 ms and 1 ms a byte, give or take the system's timers.
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 3.0);
}

// A reply that comes after its read gave up waits in the port; the next
// request must not take it for its own answer (the line would then stay one
// reply behind for good).
TEST_P(SerialPort, AReplyThatComesTooLateIsDroppedBeforeTheNextRequest)
{
    const zeb_handle h = open("wheel", R"({"hwtype": 2, "faults": [{"request": "0x7000",
                                           "delay": 1}]})",
                              0);  // manual time
    ASSERT_EQ(ZEBStepMotorAsync(h, 100), 0);
    int32_t remaining = -1;
    EXPECT_EQ(ZEBGetStepsRemaining(h, &remaining), ZEB_ERR_IO);  // its reply comes 1 s late
    // The motor ends its 100 steps, and the late reply (100 steps to go)
    // reaches the port.
    sim::advance_time(2);
    ASSERT_TRUE(sim::settle_serial_line("COM1", 10000));
    log.clear();
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(position(h), 100);
    EXPECT_EQ(log.messages("WARN"), std::vector<std::string>{});
}

TEST_P(SerialPort, EachHalfOfAnExchangeRunsAlone)
{
    const zeb_handle h = open("wheel", R"({"hwtype": 2})");
    ASSERT_GE(h, 0);
    zeb_device* device = zeb_devices[h];
    uint8_t buffer[8] = {0x70, 0x00};
    int32_t written = 2, read = 0;
    ASSERT_EQ(device->zeb_io(h, buffer, &written, &read), 0);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(read, 0);
    written = 0;
    read = 2;
    ASSERT_EQ(device->zeb_io(h, buffer, &written, &read), 0);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(buffer[0], 0x70);
    EXPECT_EQ(log.messages("INFO"),
              (std::vector<std::string>{"SER IOW: 02 [70 00]", "SER IOR: 02 [70 00]"}));
}

TEST_P(SerialPort, PortNamesAndSerialDomains)
{
    simulate(describe("wheel", R"({"hwtype": 2})"));
    for (const char* name : {"COM1", "com1", "\\\\.\\COM1", "\\\\?\\COM1"}) {
        for (zeb_domain domain : {0x0203u, 0x0205u, 0x0206u}) {
            zeb_handle h = -1;
            ASSERT_EQ(ZEBOpen(&h, name, domain), 0) << name << " " << domain;
            // The port is this handle's alone.
            zeb_handle other = -1;
            EXPECT_EQ(ZEBOpen(&other, name, domain), ZEB_ERR_NO_DEVICE);
            EXPECT_EQ(ZEBClose(h), 0);
        }
    }
    // No camera sits on a serial port: refused before the port is touched.
    log.clear();
    zeb_handle h = -1;
    EXPECT_EQ(ZEBOpen(&h, "COM1", 0x0103), ZEB_ERR_INVALID);
    EXPECT_FALSE(log.contains("Serial, opening port."));
    EXPECT_EQ(ZEBOpen(&h, "COM2", 0x0203), ZEB_ERR_NO_DEVICE);
    expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialPort,
#if defined(_WIN32)
                         ::testing::Values(Line::serial_in_process),
#else
                         ::testing::Values(Line::serial_pty, Line::serial_in_process),
#endif
                         line_name);

// Listing the serial ports probes each; wheels and focusers show in their
// own domains.
class SerialListing : public LibrarySession {};

TEST_F(SerialListing, EachDeviceInItsDomain)
{
    simulate(R"({"time_scale": 0.001, "serial": [
        {"port": "COM1", "model": "wheel", "wheel": {"hwtype": 0, "firmware": "0x8031", "name": "W5"}},
        {"port": "COM2", "model": "focuser", "baud": 1200, "focuser": {"hwtype": 7}}]})");
    char** list = nullptr;
    ASSERT_EQ(ZEBList(0x0203, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "\\\\?\\COM1;W5");
    EXPECT_EQ(list[1], nullptr);
    ZEBFreeList(list);
    ASSERT_EQ(ZEBList(0x0303, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "\\\\?\\COM2;ZEB Focuser");
    EXPECT_EQ(list[1], nullptr);
    ZEBFreeList(list);
    expect_nothing_left();
}

// ZEB_SIM=default: every wheel and focuser in its domain.
TEST_F(SerialListing, DefaultSimulatorShowsItsWheelsAndFocusers)
{
    simulate("default");
    const struct {
        zeb_domain domain;
        std::vector<std::string> entries;
    } cases[] = {
        {0x0202, {"zebfil0;Filter Wheel (7 position)", "zebfil1;ZFW-10 Filter Wheel"}},
        {0x0302, {"zebfoc0;ZFC-60 Focuser"}},
        {0x0203, {"\\\\?\\COM1;ZFW-5 Filter Wheel"}},
        {0x0303, {"\\\\?\\COM2;ZEB Focuser"}},
    };
    for (const auto& c : cases) {
        char** list = nullptr;
        ASSERT_EQ(ZEBList(c.domain, &list), 0);
        std::vector<std::string> entries;
        for (char** e = list; e && *e; ++e)
            entries.push_back(*e);
        EXPECT_EQ(entries, c.entries) << std::hex << c.domain;
        ZEBFreeList(list);
    }
}

}  // namespace
