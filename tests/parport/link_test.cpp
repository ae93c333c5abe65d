// The parallel-port link: the driver route (three time-outs, then the
// request written and the reply read) and the register route (each byte
// through the ECP FIFO, the link turned only when the direction changes,
// poll budgets), the port's registers saved and restored, and which ports a
// name reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "libzeb/contract/kernel_driver.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/library.h"
#include "libzeb/include/libzeb.h"
#include "parport/parport_session.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/device_interceptor.h"

namespace {

constexpr uint16_t base = 0x378;

// Every register access, relative to the port's base: "r402=65", "w2=04".
class RegisterTrace {
public:
    RegisterTrace() : interceptor_(nullptr, [this](DeviceInterceptor::PortAccess& a) { note(a); })
    {
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> t;
        t.swap(accesses_);
        return t;
    }
    // A test may change what a register reads.
    std::function<void(DeviceInterceptor::PortAccess&)> tamper;

private:
    void note(DeviceInterceptor::PortAccess& a)
    {
        if (!a.write && tamper)
            tamper(a);
        char text[16];
        std::snprintf(text, sizeof text, "%c%x=%02x", a.write ? 'w' : 'r',
                      unsigned(a.address - base), unsigned(a.value));
        accesses_.emplace_back(text);
    }
    std::vector<std::string> accesses_;
    DeviceInterceptor interceptor_;
};

// Accesses to one register ("r402") in a trace.
size_t count_prefix(const std::vector<std::string>& trace, const std::string& prefix)
{
    return size_t(std::count_if(trace.begin(), trace.end(), [&](const std::string& a) {
        return a.rfind(prefix + "=", 0) == 0;
    }));
}

// A raw device on the port: the link with no driver above it.
constexpr zeb_domain raw_parallel = ZEB_IFACE_PARALLEL | ZEB_TYPE_RAW;

int exchange(zeb_handle h, std::vector<uint8_t>& buffer, int32_t* write_count, int32_t* read_count)
{
    return zeb_devices[h]->zeb_io(h, buffer.data(), write_count, read_count);
}

class ParportLink : public ParportSession {};
ZEB_ON_BOTH_ROUTES(ParportLink);

class RegisterRoute : public ParportSession {};
INSTANTIATE_TEST_SUITE_P(Routes, RegisterRoute, ::testing::Values(Route::registers), route_name);

class DriverRoute : public ParportSession {};
INSTANTIATE_TEST_SUITE_P(Routes, DriverRoute, ::testing::Values(Route::driver), route_name);

TEST_P(RegisterRoute, ConnectingSavesTheRegistersAndTurnsTheLinkForward)
{
    simulate(parallel_camera());
    RegisterTrace trace;
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", raw_parallel), 0);
    const std::vector<std::string> expected = {
        // Saved: data, status, control, FIFO/configuration A, configuration B, extended control.
        "r0=00", "r1=f8", "r2=0c", "r400=10", "r401=00", "r402=05",
        // No reverse request, byte mode with the error interrupt off.
        "w2=00", "w402=24",
        // Forward: byte mode, release the reverse request, wait for the
        // acknowledge, drive the data lines, ECP mode.
        "r402=25", "w402=25", "r2=00", "w2=04", "r1=f8", "r2=04", "w2=04", "r402=25", "w402=65"};
    EXPECT_EQ(trace.take(), expected);
}

TEST_P(RegisterRoute, TheLinkTurnsOnlyWhenTheDirectionChanges)
{
    simulate(parallel_camera());
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", raw_parallel), 0);
    RegisterTrace trace;

    // The echo request: two FIFO writes, one reverse turn, two FIFO reads.
    std::vector<uint8_t> buffer = {0x81, 0x00};
    int32_t w = 2, r = 2;
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x81, 0x00}));
    const std::vector<std::string> expected = {
        "w400=81", "r402=65", "w400=00", "r402=65",
        // Reverse: byte mode, input, assert the reverse request, wait for
        // the acknowledge to drop, ECP mode.
        "r402=65", "w402=25", "r2=04", "w2=24", "r2=24", "w2=20", "r1=d8", "r402=25", "w402=65",
        "r402=64", "r400=81", "r402=64", "r400=00"};
    EXPECT_EQ(trace.take(), expected);

    // The next request turns the link forward again, once.
    buffer = {0x81, 0x06};
    w = 2, r = 0;
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    std::vector<std::string> t = trace.take();
    EXPECT_EQ(count_prefix(t, "w2"), 2u) << "one forward turn";
    EXPECT_EQ(count_prefix(t, "w400"), 2u);
    EXPECT_EQ(count_prefix(t, "r400"), 0u);

    // Requests in a row need no turn; the reply to both then one reverse turn.
    buffer = {0x81, 0x01};
    w = 2, r = 0;
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    t = trace.take();
    EXPECT_EQ(count_prefix(t, "w2"), 0u);
    EXPECT_EQ(count_prefix(t, "w402"), 0u);
    EXPECT_EQ(count_prefix(t, "w400"), 2u);
    buffer.assign(4, 0);
    w = 0, r = 4;
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x81, 0x02, 0x81, 0x01}))
        << "hardware revision 2, model id 1";
    t = trace.take();
    EXPECT_EQ(count_prefix(t, "w2"), 2u) << "one reverse turn";
    EXPECT_EQ(count_prefix(t, "r400"), 4u);
    EXPECT_EQ(count_prefix(t, "w400"), 0u);
}

TEST_P(ParportLink, AReplyThatStopsShortIsAnError)
{
    // A one-pixel row and its end word: four bytes, of which one comes.
    simulate(parallel_camera("", R"("faults": [{"on": "reply", "deliver": 1}])"));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", raw_parallel), 0);
    RegisterTrace trace;
    log.clear();
    std::vector<uint8_t> buffer = {0xB0, 0x01, 0, 0};
    int32_t w = 2, r = 4;
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_IO);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(log.has("WARN", "read failed, only 1 of 4 bytes read"));
    const std::vector<std::string> t = trace.take();
    if (driver_route()) {
        EXPECT_FALSE(log.contains("ECP:"));
        EXPECT_TRUE(t.empty()) << "no register is touched";
        return;
    }
    EXPECT_TRUE(log.has("FAIL", "ECP: Timeout during read."));
    EXPECT_TRUE(log.has("FAIL", "ECP: Error during read."));
    // After the byte that came: the first poll, then the 1000 the budget allows.
    const auto first_read = std::find_if(
        t.begin(), t.end(), [](const std::string& a) { return a.rfind("r400=", 0) == 0; });
    ASSERT_NE(first_read, t.end());
    const std::vector<std::string> after(first_read + 1, t.end());
    EXPECT_EQ(count_prefix(after, "r402"), 1001u);
    EXPECT_EQ(count_prefix(after, "r400"), 0u);
}

TEST_P(ParportLink, AWordFaultAfterACutHasNoWordToChange)
{
    simulate(parallel_camera("", R"("faults": [{"on": "reply", "deliver": 1},
                                                {"on": "reply", "word": "0x1234"}])"));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", raw_parallel), 0);
    std::vector<uint8_t> buffer = {0xB0, 0x01, 0, 0};
    int32_t w = 2, r = 4;
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_IO);
    EXPECT_EQ(r, 1);
}

TEST_P(ParportLink, EmptyCountsMoveNothing)
{
    simulate(parallel_camera());
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", raw_parallel), 0);
    std::vector<uint8_t> buffer = {0x81, 0x00};
    int32_t w = 2, r = 0;
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    log.clear();
    buffer = {0, 0};
    w = 0, r = 2;
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x81, 0x00}));
    EXPECT_FALSE(log.contains("Write:"));
    EXPECT_TRUE(log.has("INFO", " Read: 02"));
    log.clear();
    w = 0, r = 0;
    EXPECT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_FALSE(log.contains("Write:"));
    EXPECT_FALSE(log.contains("Read:"));
}

TEST_P(RegisterRoute, PollBudgetsBoundEveryWait)
{
    simulate(parallel_camera());
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", raw_parallel), 0);
    RegisterTrace trace;
    std::vector<uint8_t> buffer = {0x81, 0x00};
    int32_t w = 2, r = 2;

    // The FIFO never drains: the first byte uses up its budget.
    trace.tamper = [](DeviceInterceptor::PortAccess& a) {
        if (a.address == base + 0x402)
            a.value &= 0xFE;
    };
    log.clear();
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_IO);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(r, 0) << "no reply was asked for";
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Write: 02 [81 00]", "ECP: Write Timeout.",
                                        "ECP: Error during write.",
                                        "write failed, only 0 of 2 bytes written"}));
    std::vector<std::string> t = trace.take();
    EXPECT_EQ(count_prefix(t, "r402"), 1001u);
    EXPECT_EQ(count_prefix(t, "w400"), 1u);

    // With the link reversed, the acknowledge never comes back: the link
    // stays reversed, and the next exchange turns it.
    trace.tamper = nullptr;
    buffer = {0x00, 0x00};
    w = 1, r = 2;  // the rest of the echo request, and its reply
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x81, 0x00}));
    trace.tamper = [](DeviceInterceptor::PortAccess& a) {
        if (a.address == base + 1)
            a.value &= 0xDF;
    };
    trace.take();
    log.clear();
    w = 2, r = 2;
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_IO);
    EXPECT_EQ(log.messages("FAIL"),
              (std::vector<std::string>{"ECP: Error setting forward direction.",
                                        "ECP: Error during write."}));
    EXPECT_TRUE(log.has("WARN", "write failed, only 0 of 2 bytes written"));
    t = trace.take();
    EXPECT_EQ(count_prefix(t, "r1"), 1001u) << "the direction time-out counts polls";
    EXPECT_EQ(count_prefix(t, "w400"), 0u);
    EXPECT_EQ(zeb_devices[h]->io_data->direction, 2) << "the direction stays as it was";

    trace.tamper = nullptr;
    buffer = {0x81, 0x00};
    w = 2, r = 2;
    EXPECT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x81, 0x00}));

    // The acknowledge never drops: the reverse turn fails.
    trace.tamper = [](DeviceInterceptor::PortAccess& a) {
        if (a.address == base + 1)
            a.value |= 0x20;
    };
    buffer = {0x81, 0x00};
    w = 2, r = 0;
    ASSERT_EQ(exchange(h, buffer, &w, &r), 0);
    log.clear();
    w = 0, r = 2;
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_IO);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(log.messages("FAIL"), (std::vector<std::string>{"ECP: Write timeout during reverse.",
                                                              "ECP: Error during read."}));
    EXPECT_TRUE(log.has("WARN", "read failed, only 0 of 2 bytes read"));
}

TEST_P(RegisterRoute, ClosingPutsTheRegistersBack)
{
    simulate(parallel_camera());
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA), 0);
    RegisterTrace trace;
    ASSERT_EQ(ZEBClose(h), 0);
    const std::vector<std::string> expected = {"w402=05", "w401=00", "w400=10",
                                               "w2=0c",   "w1=f8",   "w0=00"};
    EXPECT_EQ(trace.take(), expected);
    // The port is as it was found: compatibility mode, no reverse request.
    uint8_t control = 0, ecr = 0;
    ASSERT_TRUE(zp::read_port(base + 2, &control));
    ASSERT_TRUE(zp::read_port(base + 0x402, &ecr));
    EXPECT_EQ(control, 0x0C);
    EXPECT_EQ(ecr >> 5, 0);
    expect_nothing_left();
}

TEST_P(RegisterRoute, TheNameGivesThePortAddress)
{
    // Only ccdpar0's registers (0x378) exist here.
    simulate(parallel_camera());
    const struct {
        const char* name;
        int result;
        const char* warning;  // or none
    } cases[] = {
        {"ccdpar0", 0, nullptr},
        {"CCDPAR0", 0, nullptr},
        {"0x378", 0, nullptr},
        {"888", 0, nullptr},
        {"ccdpar1", ZEB_ERR_NO_DEVICE,
         "Could not get access to the parallel port at 0x278, error: 5"},
        {"0x3bc", ZEB_ERR_NO_DEVICE,
         "Could not get access to the parallel port at 0x3bc, error: 5"},
        {"lpt1", ZEB_ERR_NO_DEVICE, nullptr},  // port 0
        {"0x10000", ZEB_ERR_NO_DEVICE, nullptr},
        {"-888", ZEB_ERR_NO_DEVICE, nullptr},
    };
    for (const auto& c : cases) {
        log.clear();
        zeb_handle h = -1;
        EXPECT_EQ(ZEBOpen(&h, c.name, ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA), c.result) << c.name;
        if (c.warning)
            EXPECT_TRUE(log.has("WARN", c.warning)) << c.name;
        else
            EXPECT_FALSE(log.contains("Could not get access")) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(ZEBClose(h), 0);
        }
    }
    expect_nothing_left();
}

TEST_P(DriverRoute, ThreeTimeOutsGoBeforeEveryExchange)
{
    simulate(parallel_camera());
    std::vector<uint32_t> codes;
    DeviceInterceptor interceptor([&codes](uint32_t code) { codes.push_back(code); });
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA), 0);
    // The open: echo, hardware revision, model id, serial number (two
    // words), firmware revision.
    std::vector<uint32_t> expected;
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(),
                        {ZEB_PAR_IOCTL_SET_WRITE_TIMEOUT, ZEB_PAR_IOCTL_SET_DIRECTION_TIMEOUT,
                         ZEB_PAR_IOCTL_SET_READ_TIMEOUT});
    EXPECT_EQ(codes, expected);
    for (const char* q :
         {"ccdpar0.write_timeout", "ccdpar0.direction_timeout", "ccdpar0.read_timeout"})
        EXPECT_EQ(sim::quantity(q), 1000.0) << q;

    // The flush time-out: ((25 us / (4 / 2)) x 534 + 1 ms) x 4 rows.
    codes.clear();
    ASSERT_EQ(ZEBFlushRow(h, 4, 2), 0);
    EXPECT_EQ(codes.size(), 6u) << "unchanged values are sent again";
    EXPECT_EQ(sim::quantity("ccdpar0.write_timeout"), 30700.0);
    EXPECT_EQ(sim::quantity("ccdpar0.read_timeout"), 30700.0);
    EXPECT_EQ(sim::quantity("ccdpar0.direction_timeout"), 1000.0);
}

TEST_P(DriverRoute, ANameWithoutADriverDeviceIsNoDevice)
{
    simulate(parallel_camera());
    for (const char* name : {"ccdpar1", "0x378"}) {
        zeb_handle h = -1;
        EXPECT_EQ(ZEBOpen(&h, name, ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA), ZEB_ERR_NO_DEVICE)
            << name;
    }
    expect_nothing_left();
}

// Without a test choosing it, the route is the platform's: the driver on
// Windows (the NT family), the registers elsewhere.
class PlatformRoute : public LibrarySession {};

TEST_F(PlatformRoute, FollowsWhatAttachFound)
{
    simulate(parallel_camera());
    size_t registers = 0, codes = 0;
    DeviceInterceptor interceptor([&codes](uint32_t) { ++codes; },
                                  [&registers](DeviceInterceptor::PortAccess&) { ++registers; });
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA), 0);
    char model[32] = {};
    EXPECT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "KAF-0260C0-2");
#ifdef _WIN32
    EXPECT_EQ(zeb_os_platform, 2);
    EXPECT_EQ(codes, 18u);
    EXPECT_EQ(registers, 0u);
#else
    EXPECT_EQ(zeb_os_platform, 0);
    EXPECT_EQ(codes, 0u);
    EXPECT_GT(registers, 0u);
#endif
}

// Without the simulator the register route asks the system for the port's
// registers. A process the system keeps away from them (Linux without the
// privilege, 64-bit Windows) gets -19 and a line saying why, at once.
TEST_F(PlatformRoute, RegistersTheSystemRefusesAreNoDevice)
{
    if (zp::acquire_ports(base, 3))
        GTEST_SKIP() << "this process may program the ports: the test would drive real hardware";
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "Could not get access to the parallel port at 0x378, error: %u",
                  unsigned(zp::last_error()));
    const int32_t platform = zeb_os_platform;
    zeb_os_platform = 0;
    zeb_handle h = -1;
    const int result = ZEBOpen(&h, "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA);
    zeb_os_platform = platform;
    EXPECT_EQ(result, ZEB_ERR_NO_DEVICE);
    EXPECT_TRUE(log.has("WARN", expected)) << expected;
    expect_nothing_left();
}

}  // namespace
