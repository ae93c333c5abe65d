// Faults put on a running device and taken off again (sim::add_faults,
// sim::clear_faults), and the faults that need time: data that come late
// over USB, a motor that sticks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "sim/sim.h"
#include "support/library_session.h"

namespace {

// The domain in which the echo device is opened; the tests drive its bulk endpoints directly.
constexpr zeb_domain raw_usb = ZEB_IFACE_USB | ZEB_TYPE_RAW;

class FaultInjection : public LibrarySession {
protected:
    // Serial serving inside the process is switched off after the session, so the StepperFaults
    // setting does not reach later tests.
    void TearDown() override
    {
        LibrarySession::TearDown();
        sim::serve_serial_in_process(false);
    }

    // A USB device that sends back on IN endpoint 0x81 what it is sent on 0x01.
    void open_echo(const std::string& faults = "[]", double time_scale = 0)
    {
        // The faults text is spliced in as the device's JSON list of faults; a time_scale of 0
        // gives the manual clock, which moves only when advanced.
        simulate(R"({"time_scale": )" + std::to_string(time_scale) +
                 R"(, "usb": [{"name": "zebecho0", "product_id": 10, "model": "echo",
                     "faults": )" +
                 faults + "}]}");
        ASSERT_EQ(ZEBOpen(&h, "zebecho0", raw_usb), 0);
    }
    // Writes four bytes and reads them back: the read's result.
    int round_trip(uint8_t first = 1)
    {
        // The first byte varies between calls so read_back can tell which write's data came back.
        uint8_t data[4] = {first, 2, 3, 4};
        int32_t length = 4;
        EXPECT_EQ(ZEBUsbBulkIO(h, 0x01, data, &length), 0);
        return read_back(first);
    }
    int read_back(uint8_t first)
    {
        uint8_t back[4] = {};
        int32_t length = 4;
        // Length and first byte are checked only on success; on failure the error is returned for
        // the test to judge.
        const int error = ZEBUsbBulkIO(h, 0x81, back, &length);
        if (!error) {
            EXPECT_EQ(length, 4);
            EXPECT_EQ(back[0], first);
        }
        return error;
    }
    // Puts faults on a device that is already running; a refusal fails the test with the
    // simulator's own message.
    static void add(const std::string& device, const std::string& faults)
    {
        std::string error;
        ASSERT_TRUE(sim::add_faults(device, faults, &error)) << error;
    }

    zeb_handle h = -1;
};

// The faults count requests from the moment they are added. The write of the next round trip is
// the first bulk_out, skipped by "after": 1, and its read fails. read_back then gets those bytes.
// The next write is the second bulk_out and fails. round_trip(7) succeeds because each fault fired
// once.
TEST_F(FaultInjection, FaultsAddedToARunningDeviceCountItsRequestsFromThen)
{
    open_echo();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(round_trip(), 0);
    add("zebecho0", R"([{"on": "bulk_in", "fail": true}, {"on": "bulk_out", "after": 1,
                        "fail": true}])");
    EXPECT_NE(round_trip(), 0) << "the next read fails";
    EXPECT_EQ(read_back(1), 0) << "what it did not bring stayed with the device";
    uint8_t data[4] = {9, 9, 9, 9};
    int32_t length = 4;
    EXPECT_NE(ZEBUsbBulkIO(h, 0x01, data, &length), 0) << "the second write from then on";
    EXPECT_EQ(round_trip(7), 0) << "each fault once";
}

TEST_F(FaultInjection, ClearedFaultsIncludeTheDescriptions)
{
    // With "after": 1 and "count": 0, the first read passes and every later read fails until the
    // faults are cleared.
    open_echo(R"([{"on": "bulk_in", "after": 1, "count": 0, "fail": true}])");
    EXPECT_EQ(round_trip(), 0);
    EXPECT_NE(round_trip(), 0);
    EXPECT_NE(read_back(1), 0);
    sim::clear_faults("zebecho0");
    // The bytes of the second write were never read, so read_back(1) finds them once the fault is
    // gone.
    EXPECT_EQ(read_back(1), 0) << "healthy again";
}

// Three refusals: a device name the simulator lacks, a fault with no action, and a fault without
// "on" on a device that is neither wheel nor focuser.
TEST_F(FaultInjection, AFaultForNoDeviceOrInAnotherShapeIsRefused)
{
    open_echo();
    std::string error;
    EXPECT_FALSE(sim::add_faults("zebecho9", R"([{"on": "bulk_in", "fail": true}])", &error));
    EXPECT_EQ(error, "zebecho9: no such simulated device");
    EXPECT_FALSE(sim::add_faults("zebecho0", R"([{"on": "bulk_in"}])", &error));
    EXPECT_EQ(error,
              "zebecho0.faults[0]: give exactly one of fail, unplug, mute, end_stream, deliver or "
              "delay");
    EXPECT_FALSE(sim::add_faults("zebecho0", R"([{"silent": true}])", &error));
    EXPECT_EQ(error,
              "zebecho0.faults[0]: only a wheel or focuser has faults of its own (give \"on\")");
}

// The driver waits for late data as long as its request's time-out (60 s),
// counted on the simulator's clock like the device's lateness.
TEST_F(FaultInjection, DataThatComeLateArriveWithinTheRequestsTimeOutOnly)
{
    // At time_scale 0.001 a simulated second is 1 real ms, so the 2 s delay and the 60 s time-out
    // take milliseconds of real time.
    open_echo("[]", 0.001);
    add("zebecho0", R"([{"on": "bulk_in", "delay": 2}])");
    double start = sim::simulated_time();
    EXPECT_EQ(round_trip(1), 0);
    EXPECT_GE(sim::simulated_time() - start, 2.0);

    // A 90 s delay outlasts the 60 s time-out, so the read fails between 60 and 90 simulated
    // seconds after it starts; the delay fault fired once, so the next read gets the data.
    add("zebecho0", R"([{"on": "bulk_in", "delay": 90}])");
    uint8_t data[4] = {2, 2, 3, 4};
    int32_t length = 4;
    ASSERT_EQ(ZEBUsbBulkIO(h, 0x01, data, &length), 0);
    start = sim::simulated_time();
    EXPECT_NE(read_back(2), 0) << "later than the time-out";
    EXPECT_GE(sim::simulated_time() - start, 60.0);
    EXPECT_LT(sim::simulated_time() - start, 90.0);
    EXPECT_EQ(read_back(2), 0) << "the data stayed with the device";
}

// An unplug ends the wait for late data at once: the read fails as the
// device's absence, not as a time-out.
TEST_F(FaultInjection, AnUnplugEndsTheWaitForLateData)
{
    open_echo("[]", 0.001);
    uint8_t data[4] = {1, 2, 3, 4};
    int32_t length = 4;
    ASSERT_EQ(ZEBUsbBulkIO(h, 0x01, data, &length), 0);
    add("zebecho0", R"([{"on": "bulk_in", "delay": 30}])");
    const double start = sim::simulated_time();
    // The unplug is scheduled one simulated second after start, while the read is still waiting
    // out its 30 s delay.
    ASSERT_TRUE(sim::set_plugged("zebecho0", false, start + 1));
    EXPECT_NE(read_back(1), 0);
    // The failure is told apart by the error code the driver logs.
    EXPECT_TRUE(log.has("FAIL", "    Transfer failed, error: 1167"))
        << "the system's word for a device that is gone";
    EXPECT_FALSE(log.has("FAIL", "    Transfer failed, error: 121")) << "no time-out";
    EXPECT_LT(sim::simulated_time() - start, 30.0) << "the data were not waited for";
}

// A focuser on a serial line (served inside the process, as on Windows),
// on the manual clock.
class StepperFaults : public FaultInjection {
protected:
    // Position 500 lies within an extent of 1000, so a 100-step move ends at 600.
    void open_focuser()
    {
        sim::serve_serial_in_process(true);
        simulate(R"({"time_scale": 0, "serial": [{"port": "COM1", "model": "focuser",
                     "focuser": {"extent": 1000, "position": 500, "rate": 100}}]})");
        // In this C++ literal the path is \\?\COM1, the form in which the library opens a serial
        // port.
        ASSERT_EQ(ZEBOpen(&h, "\\\\?\\COM1", ZEB_IFACE_SERIAL | ZEB_TYPE_FOCUSER), 0);
    }
};

TEST_F(StepperFaults, AShortReplySendsOnlyItsFirstBytes)
{
    open_focuser();
    // The fault matches the next reply to request 0x6000 and sends 1 of its 2 bytes; the position
    // query after it gets a whole reply.
    add("COM1", R"([{"request": "0x6000", "deliver": 1}])");
    int32_t position = -1;
    EXPECT_NE(ZEBGetStepperPosition(h, &position), 0);
    EXPECT_TRUE(log.has("WARN", "read failed, only 1 of 2 bytes read"));
    EXPECT_EQ(ZEBGetStepperPosition(h, &position), 0);
    EXPECT_EQ(position, 500);
}

// The stalled move still has all 100 steps to go after 100 simulated seconds, and the position
// stays 500. The next move is unaffected and finishes within 2 simulated seconds, at 500 + 100 =
// 600.
TEST_F(StepperFaults, AStalledMotorNeverEndsItsMotionUntilAnotherStarts)
{
    open_focuser();
    add("COM1", R"([{"stall": true}])");
    int32_t steps = 100, remaining = -1;
    ASSERT_EQ(ZEBStepMotorAsync(h, steps), 0);
    sim::advance_time(100);
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 100);
    EXPECT_EQ(sim::quantity("COM1.position"), 500);

    ASSERT_EQ(ZEBStepMotorAsync(h, steps), 0) << "the fault was for one request";
    sim::advance_time(2);
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(sim::quantity("COM1.position"), 600);
}

// Over USB: the driver's read finds nothing coming and gives up.
TEST_F(StepperFaults, AStalledClassicHomeIsNeverAnswered)
{
    // The wheel stalls on request 0xF000, so the first home gets no reply bytes. At time_scale
    // 0.001 the driver's wait for them passes in real milliseconds. The fault is for one request,
    // so the second home brings the wheel from slot 57 to 0.
    simulate(R"({"time_scale": 0.001, "usb": [{"name": "zebfil0", "product_id": 7,
                 "wheel": {"hwtype": 2, "start": 57,
                           "faults": [{"request": "0xF000", "stall": true}]}}]})");
    ASSERT_EQ(ZEBOpen(&h, "zebfil0", ZEB_IFACE_USB | ZEB_TYPE_FILTERWHEEL), 0);
    EXPECT_NE(ZEBHomeDevice(h), 0);
    EXPECT_TRUE(log.has("WARN", "Bulkread failed, only 0 of 2 bytes read"));
    EXPECT_EQ(ZEBHomeDevice(h), 0) << "the next home turns the wheel";
    EXPECT_EQ(sim::quantity("zebfil0.slot"), 0);
}

TEST_F(FaultInjection, AParallelPortCameraTakesFaultsWhileItRuns)
{
    // The fault delivers 0 bytes of the reply to request 0xF800, so the first temperature read
    // fails. The second gets a whole reply, about 20 degrees.
    simulate(R"({"time_scale": 0, "parallel": [{"name": "ccdpar0", "model": "camera"}]})");
    ASSERT_EQ(ZEBOpen(&h, "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA), 0);
    add("ccdpar0", R"([{"on": "reply", "request": "0xF800", "deliver": 0}])");
    double degrees = 0;
    EXPECT_NE(ZEBGetTemperature(h, &degrees), 0);
    EXPECT_EQ(ZEBGetTemperature(h, &degrees), 0);
    EXPECT_NEAR(degrees, 20, 0.5);
}

}  // namespace
