// Filter wheels through the public API, classic and self-describing, on
// every line: slot moves and the steps they take, homing, the slot limits,
// status words, and what the wheel physically does in the simulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "stepper_line.h"
#include "support/device_interceptor.h"

namespace {

// A classic 7-slot wheel (code 2): slot steps 34, 34, 35, 34, 34, 35, 35,
// slot 0 lies 14 steps past the home index.
const char seven_slots[] = R"({"hwtype": 2, "start": 100})";

class Wheel : public StepperLine {
protected:
    int32_t slot_in_beam() const
    {
        return int32_t(sim::quantity(published("wheel", "slot")).value_or(-99));
    }
};

TEST_P(Wheel, ClassicWheelTurnsOneWayThroughTheSlotsBetween)
{
    const zeb_handle h = open("wheel", seven_slots);
    int32_t count = 0;
    ASSERT_EQ(ZEBGetFilterCount(h, &count), 0);
    EXPECT_EQ(count, 7);
    int32_t slot = 0;
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, -1);  // not homed since open

    // The first move homes: the home request, then 14 steps to slot 0, then
    // entries 0..4 (171 steps) to slot 5.
    ASSERT_EQ(ZEBSetFilterPos(h, 5), 0);
    EXPECT_EQ(sent("9af"), (std::vector<std::string>{"f000", "a00e", "a0ab"}));
    EXPECT_TRUE(logged_in_order({"Home filter wheel/focuser.", "Moving 14 steps to home position.",
                                 "Move filter wheel 171 steps."}));
    EXPECT_EQ(slot_in_beam(), 5);

    // 5 -> 1 passes entries 5, 6 and 0: 35 + 35 + 34.
    log.clear();
    ASSERT_EQ(ZEBSetFilterPos(h, 1), 0);
    EXPECT_EQ(sent("9af"), std::vector<std::string>{"a068"});
    EXPECT_TRUE(log.has("INFO", "Move filter wheel 104 steps."));
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(slot_in_beam(), 1);

    // 1 -> 5 passes entries 1 to 4: 34 + 35 + 34 + 34.
    log.clear();
    ASSERT_EQ(ZEBSetFilterPos(h, 5), 0);
    EXPECT_EQ(sent("9af"), std::vector<std::string>{"a089"});
    EXPECT_TRUE(log.has("INFO", "Move filter wheel 137 steps."));
    EXPECT_EQ(slot_in_beam(), 5);
}

TEST_P(Wheel, AWholeTurnIs241StepsFromAnySlot)
{
    const zeb_handle h = open("wheel", seven_slots);
    ASSERT_EQ(ZEBSetFilterPos(h, -1), 0);
    for (int32_t start : {0, 4, 6}) {
        ASSERT_EQ(ZEBSetFilterPos(h, start), 0);
        const int32_t before = position(h);
        ASSERT_EQ(ZEBSetFilterPos(h, (start + 3) % 7), 0);
        ASSERT_EQ(ZEBSetFilterPos(h, start), 0);
        EXPECT_EQ(before - position(h), 241) << "from slot " << start;
        EXPECT_EQ(slot_in_beam(), start);
    }
}

TEST_P(Wheel, SlotLimitsAndTheCurrentSlot)
{
    const zeb_handle h = open("wheel", seven_slots);
    ASSERT_EQ(ZEBSetFilterPos(h, 3), 0);

    log.clear();
    EXPECT_EQ(ZEBSetFilterPos(h, 3), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{});  // already there: nothing sent

    EXPECT_EQ(ZEBSetFilterPos(h, 7), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "Requested slot (7) exceeds number of slots."));
    // A slot below -1 would make a request the wheel does not know.
    EXPECT_EQ(ZEBSetFilterPos(h, -2), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBSetFilterPos(h, INT32_MIN), ZEB_ERR_INVALID);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    int32_t slot = 0;
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, 3);

    // -1 homes the wheel: slot 0.
    log.clear();
    EXPECT_EQ(ZEBSetFilterPos(h, -1), 0);
    EXPECT_EQ(sent("9af"), (std::vector<std::string>{"f000", "a00e"}));
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(slot_in_beam(), 0);
}

TEST_P(Wheel, HomingThatFailsReportsSuccessForSlotMinusOneButNoMove)
{
    const zeb_handle h =
        open("wheel",
             R"({"hwtype": 2, "faults": [{"request": "0xF000", "reply": "0xF001", "count": 0}]})");
    EXPECT_EQ(ZEBSetFilterPos(h, -1), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"f000"});
    int32_t slot = 0;
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, -1);  // still unknown
    // Asked directly, the same failure is an error.
    EXPECT_EQ(ZEBHomeDevice(h), ZEB_ERR_IO);
    // A move homes first; with the index not found there is nothing to
    // count the slots from, so the wheel is not turned.
    log.clear();
    EXPECT_EQ(ZEBSetFilterPos(h, 3), ZEB_ERR_IO);
    EXPECT_EQ(sent(), std::vector<std::string>{"f000"});
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, -1);
}

TEST_P(Wheel, ClassicStatusWordFollowsTheMotor)
{
    const zeb_handle h = open("wheel", seven_slots, 0);  // manual time
    uint32_t status = 0;
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, 0x10000000u);
    log.clear();
    ASSERT_EQ(ZEBStepMotorAsync(h, 100), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"9064"});  // no waiting
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, 0x10000003u);
    sim::advance_time(0.5);
    int32_t remaining = 0;
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 50);
    sim::advance_time(0.5);
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(remaining, 0);
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, 0x10000000u);
    EXPECT_EQ(position(h), 100);
    // Stepping does not change the slot the driver believes in.
    int32_t slot = 0;
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, -1);
}

TEST_P(Wheel, PositionIsSignedSixteenBitsOnOlderFirmware)
{
    const zeb_handle h = open("wheel", seven_slots);
    ASSERT_EQ(ZEBStepMotor(h, -2), 0);
    log.clear();
    EXPECT_EQ(position(h), -2);
    // Low byte 0xfe, then high byte 0xff.
    EXPECT_EQ(sent(), (std::vector<std::string>{"6000", "6001"}));
}

// Every classic wheel code: its slots, the step request that takes it from
// its home index to slot 0 (0xA000 when slot 0 is at the index), the one
// from slot 0 to slot 1, and how long the library waits for its home reply.
const struct ClassicWheel {
    int code;
    int32_t slots;
    const char* to_slot_0;
    const char* to_slot_1;
    uint32_t home_timeout_ms;
} classic_wheels[] = {
    {0, 5, "a000", "a030", 5000},    {1, 3, "a030", "a050", 5000},
    {2, 7, "a00e", "a022", 5000},    {3, 8, "a012", "a01e", 5000},
    {4, 15, "a000", "a030", 200000}, {5, 12, "a006", "a014", 120000},
    {6, 10, "a000", "a018", 120000}, {8, 7, "a00e", "a034", 5000},
    {9, 20, "a1ee", "a01d", 5000},   {10, 12, "a023", "a030", 120000},
};

TEST_P(Wheel, EveryClassicWheelCodeHomesAndMovesByItsGeometry)
{
    for (const ClassicWheel& c : classic_wheels) {
        const zeb_handle h = open("wheel", R"({"hwtype": )" + std::to_string(c.code) + "}");
        ASSERT_GE(h, 0) << c.code;
        int32_t count = 0;
        ASSERT_EQ(ZEBGetFilterCount(h, &count), 0);
        EXPECT_EQ(count, c.slots) << c.code;
        char model[64];
        ASSERT_EQ(ZEBGetModel(h, model, sizeof model), 0);
        EXPECT_EQ(std::string(model), "Filter Wheel (" + std::to_string(c.slots) + " position)");
        int32_t revision = 0;
        ASSERT_EQ(ZEBGetFWRevision(h, &revision), 0);
        EXPECT_EQ(revision, 0x8030);  // what the wheel said, not the USB descriptor

        // The first move homes, turns to slot 0, then on to slot 1.
        ASSERT_EQ(ZEBSetFilterPos(h, 1), 0) << c.code;
        EXPECT_EQ(sent("9af"), (std::vector<std::string>{"f000", c.to_slot_0, c.to_slot_1}))
            << c.code;
        EXPECT_EQ(slot_in_beam(), 1) << c.code;
        int32_t slot = -1;
        ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
        EXPECT_EQ(slot, 1) << c.code;
        ASSERT_EQ(ZEBClose(h), 0);
    }
    // A wheel that answers with a focuser's code is no wheel.
    simulate(describe("focuser", R"({"hwtype": 7})"));
    zeb_handle h = -1;
    EXPECT_EQ(ZEBOpen(&h, device_name("focuser").c_str(), domain("wheel")), ZEB_ERR_NO_DEVICE);
    expect_nothing_left();
}

TEST_P(Wheel, ClassicWheelWithNewerFirmwareTellsItsModel)
{
    const zeb_handle h = open("wheel", R"({"hwtype": 0, "firmware": "0x8031", "name": "ZFW-5"})");
    char model[64];
    ASSERT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "ZFW-5");
}

TEST_P(Wheel, OldFashionedWheelOnlyEchoesYetMoves)
{
    zeb_handle h = -1;
    ASSERT_EQ(try_open("wheel", R"({"firmware": "0x8001"})", &h), 0);
    EXPECT_TRUE(log.has("INFO", "Device is old fashioned filter wheel."));
    EXPECT_FALSE(log.contains("Found '"));
    char model[64] = "x";
    ASSERT_EQ(ZEBGetModel(h, model, sizeof model), 0);
    EXPECT_STREQ(model, "");
    int32_t count = 0;
    ASSERT_EQ(ZEBGetFilterCount(h, &count), 0);
    EXPECT_EQ(count, 5);  // the 5-slot row of the table
    log.clear();
    ASSERT_EQ(ZEBSetFilterPos(h, 2), 0);
    EXPECT_EQ(sent("9af"), (std::vector<std::string>{"f000", "a000", "a060"}));
    EXPECT_TRUE(log.has("INFO", "Move filter wheel 96 steps."));
    int32_t slot = 0;
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, 2);

    // A focuser of that firmware is refused.
    EXPECT_EQ(try_open("focuser", R"({"firmware": "0x8001"})"), ZEB_ERR_NO_DEVICE);
    EXPECT_TRUE(log.has("INFO", "Device detected is not filterwheel, old firmware?"));
}

TEST_P(Wheel, SelfDescribingWheelMovesToItsSlotsByItself)
{
    const zeb_handle h = open("wheel", R"({"name": "ZFW-10", "slots": 10, "slot_steps": 120,
        "offset": 30, "rate": 600, "start": 500})");
    int32_t count = 0;
    ASSERT_EQ(ZEBGetFilterCount(h, &count), 0);
    EXPECT_EQ(count, 10);
    ASSERT_EQ(ZEBSetFilterPos(h, 3), 0);
    const auto requests = sent();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "f000");
    EXPECT_EQ(sent("cf"), (std::vector<std::string>{"f000", "c003"}));
    EXPECT_EQ(requests.back(), "7000");  // it waited for the wheel
    EXPECT_EQ(slot_in_beam(), 3);
    uint32_t status = 0xFF;
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, 0u);  // the status byte: at rest
    // The way back goes on turning the same way.
    ASSERT_EQ(ZEBSetFilterPos(h, 1), 0);
    EXPECT_EQ(slot_in_beam(), 1);
}

TEST_P(Wheel, SelfDescribingWheelReportsHomingInItsStatus)
{
    const zeb_handle h = open("wheel", R"({"slots": 5, "rate": 100, "start": 250})", 0);
    ASSERT_EQ(ZEBHomeDevice(h), 0);  // acknowledged at once
    EXPECT_EQ(sent(), std::vector<std::string>{"f000"});
    uint32_t status = 0;
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, ZEB_FILTER_STATUS_HOMING | ZEB_FILTER_STATUS_MOVING_MASK);
    sim::advance_time(10);
    ASSERT_EQ(ZEBGetDeviceStatus(h, &status), 0);
    EXPECT_EQ(status, 0u);
    int32_t slot = -1;
    ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
    EXPECT_EQ(slot, 0);
}

TEST_P(Wheel, UnknownHardwareIsRefused)
{
    EXPECT_EQ(try_open("wheel", R"({"hwtype": 11})"), ZEB_ERR_NO_DEVICE);
    EXPECT_TRUE(log.has("FAIL", "Unknown device 11 attached."));
    expect_nothing_left();
}

TEST_P(Wheel, OpenRefusesAnswersItDoesNotKnow)
{
    // On a serial line the connection's probe has the first echo.
    const std::string after = usb() ? "0" : "1";
    const struct {
        std::string wheel;
        std::string warning;  // empty: refused without a message
    } cases[] = {
        {R"({"faults": [{"request": "0x8000", "reply": "0x8001", "after": )" + after + "}]}",
         "Invalid echo, device not recognized, got 8001 instead of 8000."},
        {R"({"firmware": "0x7030"})", "Invalid echo, device not recognized."},
        {R"({"faults": [{"request": "0x8002", "reply": "0x8102"}]})", ""},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(try_open("wheel", c.wheel), ZEB_ERR_NO_DEVICE) << c.wheel;
        if (c.warning.empty())
            EXPECT_FALSE(log.contains("Invalid echo")) << c.wheel;
        else
            EXPECT_TRUE(log.has("WARN", c.warning)) << c.wheel;
        EXPECT_EQ(log.messages("FAIL"), std::vector<std::string>{}) << c.wheel;
        EXPECT_FALSE(log.contains("Found '")) << c.wheel;
        expect_nothing_left();
    }
}

TEST_P(Wheel, FocuserCommandsAreNotAWheels)
{
    const zeb_handle h = open("wheel", seven_slots);
    int32_t value = 0;
    double degrees = 0;
    EXPECT_EQ(ZEBGetFocuserExtent(h, &value), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBReadTemperature(h, 0, &degrees), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBHomeFocuser(h), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBExposeFrame(h), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetFilterPos(h, nullptr), ZEB_ERR_INVALID);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Lines, Wheel, ::testing::ValuesIn(every_line()), line_name);

// What the driver believes of a wheel does not depend on the line: these run
// on USB, where waiting out a move's time limit costs the least.
class WheelBelief : public Wheel {};

// After a move (or a home) that failed the wheel may have stopped anywhere
// or gone on to its goal after all: the next move homes first instead of
// trusting the old slot.
TEST_P(WheelBelief, AfterAFailedMoveTheNextMoveReallyMoves)
{
    const struct {
        const char* what;
        std::string wheel;
        bool home;                        // the failing motion: a home, else a move to slot 1
        int32_t slot_after;               // where it stops: slot 1, or the index between slots
        std::vector<std::string> homing;  // the requests of the next move, to slot 0
    } cases[] = {
        {"a self-describing wheel slower than the rate it reports: the move times out",
         R"({"slots": 5, "slot_steps": 100, "rate": 10, "reported_rate": 4095})",
         false,
         1,
         {"f000"}},
        {"a self-describing wheel whose move is never acknowledged",
         R"({"slots": 5, "slot_steps": 100, "faults": [{"request": "0xC001", "silent": true}]})",
         false,
         1,
         {"f000"}},
        {"a classic wheel whose step wait times out while the motor turns on",
         R"({"hwtype": 2, "rate": 5})",
         false,
         1,
         {"f000", "a00e"}},
        {"a classic wheel that finds its index but answers its home wrongly",
         R"({"hwtype": 2, "faults": [{"request": "0xF000", "after": 1, "reply": "0xF001"}]})",
         true,
         -1,
         {"f000", "a00e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const zeb_handle h = open("wheel", c.wheel, 0.001);
        ASSERT_EQ(ZEBSetFilterPos(h, 0), 0);
        ASSERT_EQ(slot_in_beam(), 0);

        // A moving wheel turns only when the test says; a classic home is
        // answered once the wheel is there, so time goes on for it.
        if (!c.home)
            sim::set_time_scale(0);
        EXPECT_EQ(c.home ? ZEBHomeDevice(h) : ZEBSetFilterPos(h, 1), ZEB_ERR_IO);
        sim::advance_time(1000);
        int32_t remaining = -1;
        ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
        EXPECT_EQ(remaining, 0);
        EXPECT_EQ(slot_in_beam(), c.slot_after) << "the wheel went on";
        int32_t slot = 0;
        ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
        EXPECT_EQ(slot, -1) << "unknown";

        sim::set_time_scale(0.001);
        log.clear();
        ASSERT_EQ(ZEBSetFilterPos(h, 0), 0);
        EXPECT_EQ(sent("9acf"), c.homing);
        EXPECT_EQ(slot_in_beam(), 0);
        ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
        EXPECT_EQ(slot, 0);
        ASSERT_EQ(ZEBClose(h), 0);
    }
}

// A wheel stepped by hand stands between the slots, or at another: asked
// for the slot it was moved to before, it must go there, not report
// success where it stands.
TEST_P(WheelBelief, AWheelSteppedByHandIsMovedToItsSlotAnew)
{
    for (const char* wheel : {seven_slots, R"({"slots": 5, "slot_steps": 100, "rate": 4095})"}) {
        SCOPED_TRACE(wheel);
        const zeb_handle h = open("wheel", wheel, 0.001);
        ASSERT_EQ(ZEBSetFilterPos(h, 2), 0);
        ASSERT_EQ(slot_in_beam(), 2);
        ASSERT_EQ(ZEBStepMotor(h, -20), 0);
        EXPECT_EQ(slot_in_beam(), -1) << "between the slots";
        int32_t slot = 0;
        ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
        EXPECT_EQ(slot, -1) << "unknown";
        ASSERT_EQ(ZEBSetFilterPos(h, 2), 0);
        EXPECT_EQ(slot_in_beam(), 2);
        ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
        EXPECT_EQ(slot, 2);
        // No steps, no motion: the slot stays known.
        ASSERT_EQ(ZEBStepMotor(h, 0), 0);
        ASSERT_EQ(ZEBGetFilterPos(h, &slot), 0);
        EXPECT_EQ(slot, 2);
        ASSERT_EQ(ZEBClose(h), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Usb, WheelBelief, ::testing::Values(Line::usb), line_name);

// The read time-out of a serial line, as the library sets it for each
// request: seen on the ports the simulator serves inside the process.
class SerialTimeouts : public StepperLine {
protected:
    struct Request {
        std::string word;
        uint32_t timeout_ms;
        bool operator==(const Request& o) const
        {
            return word == o.word && timeout_ms == o.timeout_ms;
        }
        friend std::ostream& operator<<(std::ostream& out, const Request& r)
        {
            return out << r.word << " (" << r.timeout_ms << " ms)";
        }
    };
    DeviceInterceptor line{nullptr, nullptr, [this](const DeviceInterceptor::LineWrite& w) {
                               char word[8] = "?";
                               if (w.size >= 2)
                                   std::snprintf(word, sizeof word, "%02x%02x", w.data[0],
                                                 w.data[1]);
                               requests.push_back({word, w.timeouts.constant_ms});
                           }};
    std::vector<Request> requests;
};

// A classic device answers its home request only once it is home: the
// library waits for it longer (the wheel's size says how long), and goes
// back to 200 ms for the next request.
TEST_P(SerialTimeouts, ClassicHomingWaitsForTheDeviceThenBackTo200Ms)
{
    for (const ClassicWheel& c : classic_wheels) {
        SCOPED_TRACE(c.code);
        const zeb_handle h = open("wheel", R"({"hwtype": )" + std::to_string(c.code) + "}");
        requests.clear();
        ASSERT_EQ(ZEBSetFilterPos(h, 1), 0);
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[0], (Request{"f000", c.home_timeout_ms}));
        EXPECT_EQ(requests[1], (Request{c.to_slot_0, 200}));
        for (size_t i = 1; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].timeout_ms, 200u) << requests[i];
        ASSERT_EQ(ZEBClose(h), 0);
    }
    // A classic focuser waits 30 s for its home.
    const zeb_handle h = open("focuser", R"({"hwtype": 7})");
    requests.clear();
    ASSERT_EQ(ZEBHomeFocuser(h), 0);
    int32_t remaining = -1;
    ASSERT_EQ(ZEBGetStepsRemaining(h, &remaining), 0);
    EXPECT_EQ(requests, (std::vector<Request>{{"f000", 30000}, {"7000", 200}}));
}

INSTANTIATE_TEST_SUITE_P(SerialInProcess, SerialTimeouts,
                         ::testing::Values(Line::serial_in_process), line_name);

}  // namespace
