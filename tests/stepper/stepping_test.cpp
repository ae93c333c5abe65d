// Stepping the motor: requests of at most 4095 steps, the echo of each, the
// wait for the motor and its time limit, on every line; and the bounded
// waits of self-describing devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzeb/stepper/stepper_motion.h"
#include "platform/platform.h"
#include "stepper_line.h"

namespace {

const char classic_wheel[] = R"({"hwtype": 2})";  // 100 steps a second

TEST(StepperTimeLimit, ChunkOverRateInWholeSecondsPlusTwo)
{
    EXPECT_EQ(zeb_stepper_time_limit(4095, 100), 42);
    EXPECT_EQ(zeb_stepper_time_limit(905, 100), 11);
    EXPECT_EQ(zeb_stepper_time_limit(1, 100), 2);
    EXPECT_EQ(zeb_stepper_time_limit(4095, 16), 257);
    // A device that reports no rate counts as stepping once a second.
    EXPECT_EQ(zeb_stepper_time_limit(100, 0), 102);
}

class Stepping : public StepperLine {};

TEST_P(Stepping, LongMovesGoInRequestsOfAtMost4095Steps)
{
    const zeb_handle h = open("wheel", classic_wheel);
    ASSERT_EQ(ZEBStepMotor(h, 5000), 0);
    EXPECT_EQ(sent("9a"), (std::vector<std::string>{"9fff", "9389"}));
    // Each waited for the motor: the last word asked is the steps remaining.
    EXPECT_EQ(sent().back(), "7000");
    log.clear();
    ASSERT_EQ(ZEBStepMotor(h, -5000), 0);
    EXPECT_EQ(sent("9a"), (std::vector<std::string>{"afff", "a389"}));
    int32_t position = 1;
    ASSERT_EQ(ZEBGetStepperPosition(h, &position), 0);
    EXPECT_EQ(position, 0);
}

TEST_P(Stepping, ZeroStepsIsOneRequestAndNoWait)
{
    const zeb_handle h = open("wheel", classic_wheel);
    ASSERT_EQ(ZEBStepMotor(h, 0), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"a000"});
}

TEST_P(Stepping, AnEchoOfAnotherRequestEndsTheMove)
{
    const zeb_handle h = open("wheel", R"({"hwtype": 2, "faults": [
        {"request": "0x9064", "reply": "0xA064"}, {"request": "0xA000", "reply": "0x7000"}]})");
    EXPECT_EQ(ZEBStepMotor(h, 100), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", "Invalid echo."));
    EXPECT_EQ(sent(), std::vector<std::string>{"9064"});  // no waiting for it
    log.clear();
    EXPECT_EQ(ZEBStepMotor(h, 0), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", "Invalid echo."));
}

TEST_P(Stepping, AsyncStepsReturnOnceAcknowledged)
{
    const zeb_handle h = open("focuser", R"({"extent": 10000, "position": 0})", 0);
    ASSERT_EQ(ZEBStepMotorAsync(h, 5000), 0);
    // Both requests at once: the motor ends up doing the last one.
    EXPECT_EQ(sent(), (std::vector<std::string>{"9fff", "9389"}));
    int32_t remaining = 0;
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 905);
}

// Faults of the device, whatever line it is on.
TEST_P(Stepping, SlowReplyWithinTheTimeOutArrives)
{
    // Half a simulated second late at a time scale of 0.1: 50 ms.
    const zeb_handle h = open("wheel", R"({"hwtype": 2, "faults": [{"request": "0x7000",
        "delay": 0.5}]})",
                              0.1);
    const int64_t start = zp::perf_counter();
    int32_t remaining = -1;
    EXPECT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 0);
    EXPECT_GE(seconds_since(start), 0.045);
}

TEST_P(Stepping, DeviceThatStopsAnsweringFailsEveryCall)
{
    const zeb_handle h = open("wheel", R"({"hwtype": 2, "start": 0, "faults": [
        {"request": "0x6000", "after": 1, "count": 0, "silent": true}]})");
    int32_t position = 7;
    ASSERT_EQ(ZEBGetStepperPosition(h, &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(ZEBGetStepperPosition(h, &position), ZEB_ERR_IO);
    EXPECT_EQ(ZEBGetStepperPosition(h, &position), ZEB_ERR_IO);
    EXPECT_TRUE(log.contains("Communication error: -5 ["));
    EXPECT_EQ(position, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, Stepping, ::testing::ValuesIn(every_line()), line_name);

// Waits that run out take their time in real seconds (the library keeps real
// time), whatever the line: these run on USB only.
class BoundedWait : public StepperLine {};

TEST_P(BoundedWait, MotorSlowerThanItsRateTimesOut)
{
    // The driver reckons with 100 steps a second; the motor makes one in
    // five seconds.  One step may take 0 + 2 whole seconds.
    const zeb_handle h = open("wheel", R"({"hwtype": 2, "rate": 0.2})", 1);
    const int64_t start = zp::perf_counter();
    EXPECT_EQ(ZEBStepMotor(h, 1), ZEB_ERR_IO);
    const double took = seconds_since(start);
    EXPECT_TRUE(log.has("WARN", "A device timeout has occurred."));
    EXPECT_GE(took, 2.9);  // more than 2 whole seconds
    EXPECT_LT(took, 10.0);
}

TEST_P(BoundedWait, SelfDescribingHomingEndsWithinItsBound)
{
    // A focuser of 100 steps that says it steps 4095 times a second but
    // crawls: its homing may take 100 / 4095 + 2 whole seconds.
    const zeb_handle h = open(
        "focuser", R"({"extent": 100, "position": 100, "reported_rate": 4095, "rate": 0.01})", 1);
    const int64_t start = zp::perf_counter();
    EXPECT_EQ(ZEBHomeFocuser(h), ZEB_ERR_IO);
    const double took = seconds_since(start);
    EXPECT_TRUE(log.has("WARN", "A device timeout has occurred."));
    EXPECT_GE(took, 2.9);
    EXPECT_LT(took, 10.0);
}

TEST_P(BoundedWait, SelfDescribingSlotMoveEndsWithinItsBound)
{
    // A wheel's turn counts as 4095 steps: 4095 / 4095 + 2 whole seconds.
    // Homing finds the index at once (the wheel starts there); the move to
    // slot 1 never ends.
    const zeb_handle h = open("wheel", R"({"slots": 5, "reported_rate": 4095, "rate": 0.01})", 1);
    const int64_t start = zp::perf_counter();
    EXPECT_EQ(ZEBSetFilterPos(h, 1), ZEB_ERR_IO);
    const double took = seconds_since(start);
    EXPECT_TRUE(log.has("WARN", "A device timeout has occurred."));
    EXPECT_GE(took, 3.9);
    EXPECT_LT(took, 12.0);
    int32_t slot = 5;
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, -1);  // homed, but stopped somewhere on the way: unknown
}

INSTANTIATE_TEST_SUITE_P(Lines, BoundedWait, ::testing::Values(Line::usb), line_name);

}  // namespace
