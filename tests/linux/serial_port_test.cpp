// Serial ports and port registers on Linux: which names open which device
// files, the termios set-up and the poll()-made time-outs against a
// pseudo-terminal, the simulator's serial devices behind one, and port
// access without privilege.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/serial_naming.h"
#include "sim/sim.h"
#include "support/simulated_devices.h"

namespace {

// Elapsed seconds as the tick difference over ticks per second; for example, 200000 ticks at
// 1000000 per second give 0.2.
double seconds_since(int64_t start)
{
    return double(zp::perf_counter() - start) / double(zp::perf_frequency());
}

TEST(SerialNames, PortNamesStandForDeviceFiles)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"\\\\.\\COM1", "/dev/ttyS0"},
        {"\\\\?\\com3", "/dev/ttyS2"},
        {"COM256", "/dev/ttyS255"},
        {"\\\\.\\ttyUSB0", "/dev/ttyUSB0"},
        {"\\\\.\\/dev/ttyACM1", "/dev/ttyACM1"},
        {"/dev/serial/by-id/usb-x", "/dev/serial/by-id/usb-x"},
        // Not serial port names: they go to the USB backend.
        {"\\\\.\\COM0", ""},
        {"\\\\.\\COM257", ""},
        {"\\\\.\\COM01", ""},
        {"\\\\.\\COM1x", ""},
        {"\\\\.\\zebcam0", ""},
        {"\\\\.\\tty/../../etc/passwd", ""},
        {"\\\\?\\usb#vid_c0ec&pid_000a#1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", ""},
        {"/tmp/ttyS0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zp::serial_device_file(c.name), c.file) << c.name;
}

TEST(SerialNames, OnlyTerminalDevicesMayOpen)
{
    // Judges a path that is already resolved. ttyS, ttyUSB, ttyACM, ttyAMA and numbered pts
    // entries pass. The controlling tty, virtual consoles, ttyprintk, console, ptmx, a bare pts
    // folder, anything below a device and non-tty files all fail.
    const struct {
        const char* resolved;
        bool allowed;
    } cases[] = {
        {"/dev/ttyS0", true},    {"/dev/ttyUSB12", true},   {"/dev/ttyACM0", true},
        {"/dev/ttyAMA0", true},  {"/dev/pts/7", true},      {"/dev/tty", false},
        {"/dev/tty1", false},    {"/dev/ttyprintk", false}, {"/dev/console", false},
        {"/dev/null", false},    {"/dev/pts/ptmx", false},  {"/dev/pts/", false},
        {"/dev/ttyS0/x", false}, {"/etc/passwd", false},    {"/dev/sda", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zp::serial_file_allowed(c.resolved), c.allowed) << c.resolved;

    // Names that lead elsewhere, through "..", are refused once resolved.
    sim::disable();
    for (const char* name :
         {"/dev/../etc/passwd", "\\\\.\\/dev/null", "/dev/tty", "/dev/pts/../null"}) {
        EXPECT_EQ(zp::open_device(name, zp::access_read | zp::access_write, zp::share_none),
                  zp::invalid_device)
            << name;
        EXPECT_EQ(zp::last_error(), zp::error_file_not_found) << name;
    }
}

// The platform's serial code against a pseudo-terminal of the test's own.
class TerminalLine : public ::testing::Test {
protected:
    // Simulation is off, so the name reaches the real pseudo-terminal. far_ must be open first,
    // because its near_path is what the platform code opens, exclusively.
    void SetUp() override
    {
        sim::disable();
        ASSERT_TRUE(far_->open());
        line_ =
            zp::open_device(far_->near_path(), zp::access_read | zp::access_write, zp::share_none);
        ASSERT_NE(line_, zp::invalid_device) << far_->near_path();
    }
    void TearDown() override
    {
        if (line_ != zp::invalid_device)
            zp::close_device(line_);
    }

    // Held in a unique_ptr so a test can destroy the far side while line_ stays open.
    std::unique_ptr<zp::PseudoTerminal> far_ = std::make_unique<zp::PseudoTerminal>();
    zp::device_handle line_ = zp::invalid_device;
};

TEST_F(TerminalLine, ConfiguringSetsRawEightNoneOne)
{
    ASSERT_TRUE(zp::configure_serial(line_, 1200));
    EXPECT_EQ(far_->baud(), 1200u);  // the far side sees the near side's speed
    ASSERT_TRUE(zp::configure_serial(line_, 19200));
    EXPECT_EQ(far_->baud(), 19200u);

    // A second descriptor, non-blocking and without taking the line as controlling terminal, reads
    // back the attributes configure_serial set: raw mode with eight data bits, no parity, one stop
    // bit and no flow control.
    int fd = ::open(far_->near_path(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    // 12345 matches no termios speed constant, so configuration fails and the line keeps its 19200
    // setting.
    EXPECT_FALSE(zp::configure_serial(line_, 12345));  // no such speed
    EXPECT_EQ(zp::last_error(), zp::error_invalid_parameter);
}

TEST_F(TerminalLine, BytesGoBothWays)
{
    ASSERT_TRUE(zp::configure_serial(line_, 19200));
    ASSERT_TRUE(zp::set_serial_timeouts(line_, {100, 1, 1000}));
    uint32_t moved = 0;
    // NUL, CR, LF and 0x11 arrive as sent; in cooked mode they could be translated or taken as
    // flow control.
    ASSERT_TRUE(zp::write_device(line_, "\x00\x0d\x0a\x11", 4, &moved));  // raw: no translation
    EXPECT_EQ(moved, 4u);
    unsigned char heard[8] = {};
    EXPECT_EQ(far_->read(heard, sizeof heard, 1000), 4);
    EXPECT_EQ(std::memcmp(heard, "\x00\x0d\x0a\x11", 4), 0);

    ASSERT_TRUE(far_->write("\x0d\x13xyz", 5));
    char got[8] = {};
    ASSERT_TRUE(zp::read_device(line_, got, 5, &moved));
    EXPECT_EQ(moved, 5u);
    EXPECT_EQ(std::memcmp(got, "\x0d\x13xyz", 5), 0);
}

TEST_F(TerminalLine, DroppingInputForgetsWhatCameBefore)
{
    ASSERT_TRUE(zp::configure_serial(line_, 19200));
    ASSERT_TRUE(zp::set_serial_timeouts(line_, {100, 1, 1000}));
    ASSERT_TRUE(far_->write("old", 3));
    // Dropping discards "old", which is already waiting. The read asks for 6 bytes but ends at the
    // gap after "new", with 3.
    ASSERT_TRUE(zp::drop_serial_input(line_));
    ASSERT_TRUE(far_->write("new", 3));
    char got[8] = {};
    uint32_t moved = 0;
    ASSERT_TRUE(zp::read_device(line_, got, 6, &moved));
    EXPECT_EQ(std::string(got, moved), "new");
}

TEST_F(TerminalLine, ReadEndsAtTheTotalTimeOut)
{
    ASSERT_TRUE(zp::configure_serial(line_, 19200));
    // Nothing is sent, yet the read returns true with zero bytes once the 200 ms total has passed.
    // moved starts at 99 to show that the read writes it.
    ASSERT_TRUE(zp::set_serial_timeouts(line_, {100, 1, 200}));
    char got[2];
    uint32_t moved = 99;
    const int64_t start = zp::perf_counter();
    EXPECT_TRUE(zp::read_device(line_, got, 2, &moved));
    const double took = seconds_since(start);
    EXPECT_EQ(moved, 0u);
    // 0.19 rather than 0.20 leaves a margin for timer granularity; 5 s only catches a read that
    // hangs.
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 5.0);
}

TEST_F(TerminalLine, ReadEndsAtAGapBetweenBytes)
{
    ASSERT_TRUE(zp::configure_serial(line_, 19200));
    ASSERT_TRUE(zp::set_serial_timeouts(line_, {100, 1, 20000}));
    ASSERT_TRUE(far_->write("ab", 2));
    char got[8];
    uint32_t moved = 0;
    const int64_t start = zp::perf_counter();
    EXPECT_TRUE(zp::read_device(line_, got, 8, &moved));
    EXPECT_EQ(moved, 2u);
    EXPECT_LT(seconds_since(start), 5.0);  // the gap, not the 20 s total

    // The gap counts from the first byte: before it only the total runs.
    ASSERT_TRUE(zp::set_serial_timeouts(line_, {50, 0, 300}));
    const int64_t quiet = zp::perf_counter();
    EXPECT_TRUE(zp::read_device(line_, got, 8, &moved));
    EXPECT_EQ(moved, 0u);
    // No byte arrives, so the 50 ms gap never starts and the read lasts the whole 300 ms total.
    EXPECT_GE(seconds_since(quiet), 0.29);
}

TEST_F(TerminalLine, WithoutTimeOutsAReadWaitsForEveryByte)
{
    ASSERT_TRUE(zp::configure_serial(line_, 19200));
    // All zeros means no time-out at all: the read blocks until all 4 bytes are in, across the
    // writer's 150 ms pause between its two halves.
    ASSERT_TRUE(zp::set_serial_timeouts(line_, {0, 0, 0}));
    struct Writer {
        zp::PseudoTerminal* far;
        static void run(void* self)
        {
            auto* w = static_cast<Writer*>(self);
            w->far->write("12", 2);
            zp::sleep_ms(150);
            w->far->write("34", 2);
        }
    } writer{far_.get()};
    // The writer needs a thread of its own because this thread blocks in the read; join waits for
    // it before the results are checked.
    zp::Thread thread;
    ASSERT_TRUE(thread.start(Writer::run, &writer));
    char got[4];
    uint32_t moved = 0;
    EXPECT_TRUE(zp::read_device(line_, got, 4, &moved));
    EXPECT_TRUE(thread.join(zp::wait_forever));
    EXPECT_EQ(moved, 4u);
    EXPECT_EQ(std::memcmp(got, "1234", 4), 0);
}

TEST_F(TerminalLine, ReadFailsWhenTheDeviceGoesAway)
{
    ASSERT_TRUE(zp::configure_serial(line_, 19200));
    ASSERT_TRUE(zp::set_serial_timeouts(line_, {0, 0, 5000}));
    // Destroying the far side closes the terminal's other end, so the pending read fails with
    // nothing moved instead of waiting out the 5 s total.
    far_.reset();
    char got[2];
    uint32_t moved = 0;
    EXPECT_FALSE(zp::read_device(line_, got, 2, &moved));
    EXPECT_EQ(moved, 0u);
}

TEST_F(TerminalLine, PortOpenedWithoutSharingIsOursAlone)
{
    // A second exclusive open of the same path is refused with access denied while line_ holds it.
    // Once line_ is closed, the path opens again.
    EXPECT_EQ(
        zp::open_device(far_->near_path(), zp::access_read | zp::access_write, zp::share_none),
        zp::invalid_device);
    EXPECT_EQ(zp::last_error(), zp::error_access_denied);
    ASSERT_TRUE(zp::close_device(line_));
    line_ = zp::open_device(far_->near_path(), zp::access_read | zp::access_write, zp::share_none);
    EXPECT_NE(line_, zp::invalid_device);
}

// Under simulation a serial port name reaches a pseudo-terminal whose far
// side the simulator serves: the same termios code as above runs.
TEST(SimulatedSerialPort, StandsBehindAPseudoTerminal)
{
    // One echo device on COM3 at 1200 baud. Its pseudo-terminal exists only once the port is
    // opened, and the handle returned is a system descriptor, so the simulator counts no open
    // handle of its own.
    SimulatedDevices devices{R"({"serial": [{"port": "COM3", "model": "echo", "baud": 1200}]})"};
    EXPECT_EQ(sim::serial_pty_path("COM3"), "");  // none before it is opened
    zp::device_handle port =
        zp::open_device("\\\\.\\COM3", zp::access_read | zp::access_write, zp::share_none);
    ASSERT_NE(port, zp::invalid_device);
    const std::string near = sim::serial_pty_path("COM3");
    EXPECT_EQ(near.rfind("/dev/pts/", 0), 0u) << near;
    EXPECT_EQ(sim::open_handles(), 0);  // the system's handle, not the simulator's
    ASSERT_TRUE(zp::configure_serial(port, 1200));

    // The near path's termios shows what configure_serial set: 1200 baud and non-canonical input.
    int fd = ::open(near.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B1200));
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
    EXPECT_TRUE(zp::close_device(port));
}

TEST(PortRegisters, RefusedWithoutPrivilege)
{
    sim::disable();
    // The check runs in a child so that dropping root with setuid leaves the test process
    // unchanged. The exit code carries the outcome: 0 for the expected refusal, 1 if ports were
    // granted, 2 for any other error, 3 if setuid failed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without root's privilege (and its capabilities), as users run.
        if (getuid() == 0 && setuid(65534) != 0)
            _exit(3);
        // Asking for three ports starting at 0x378 must fail for an unprivileged process.
        if (zp::acquire_ports(0x378, 3))
            _exit(1);
        // Refused for want of privilege, or where the kernel (or the
        // processor) offers no port access at all.
        const uint32_t error = zp::last_error();
        _exit(error == zp::error_access_denied || error == zp::error_not_supported ? 0 : 2);
    }
    int status = 0;
    // The parent reaps the child and requires a normal exit with code 0; a signal or any other
    // code fails the test.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
