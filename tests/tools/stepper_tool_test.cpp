// zeb wheel and zeb focus, run as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/environment.h"
#include "support/process.h"
#include "support/simulation_for_programs.h"
#include "support/temp_dir.h"

namespace {

// Time runs a thousand times faster than on the default simulator.
const char devices[] = R"({"time_scale": 0.001,
  "usb": [
    {"name": "zebfil0", "product_id": 7, "wheel": {"hwtype": 2, "start": 57}},
    {"name": "zebfil1", "product_id": 7, "wheel": {"slots": 5, "name": "W5", "start": 250}},
    {"name": "zebfoc0", "product_id": 6,
     "focuser": {"name": "F7", "extent": 7000, "position": 3500, "temperatures": [12.5, 8.25]}}
  ],
  "serial": [
    {"port": "COM1", "model": "wheel", "baud": 1200, "wheel": {"hwtype": 0}},
    {"port": "COM2", "model": "focuser", "focuser": {"hwtype": 7, "firmware": "0x802F"}}
  ]})";

// The fixture builds a new simulation from the devices text for every TEST_F, because gtest makes
// a fresh fixture object per test. Each zeb run is a separate process against that simulation.
class StepperTool : public ::testing::Test {
protected:
    // Searches standard output only, never standard error. Tests use it where the output also
    // holds a timing ("Done in ...") or lines they leave unchecked.
    static bool has(const RunResult& r, const std::string& text)
    {
        return r.out.find(text) != std::string::npos;
    }
    SimulationForPrograms simulation{devices};
};

TEST_F(StepperTool, WheelShowsItself)
{
    // Without options the command only reports. The whole output is compared, so any change in
    // field order, padding or wording fails here.
    RunResult r = run_program("zeb", {"wheel", "zebfil0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Domain 0x0202 for a USB wheel. The slot is unknown because nothing has homed the wheel in
    // this run, and the model text follows from the slot count, as zebfil0's description names no
    // model.
    EXPECT_EQ(r.out,
              "Device        zebfil0 (domain 0x0202)\n"
              "Model         Filter Wheel (7 position)\n"
              "Slots         7\n"
              "Slot          unknown (not homed since opened)\n"
              "Position      0 steps\n"
              "Status        0x10000000 (at rest)\n");
    // A plain report writes nothing at all to standard error.
    EXPECT_EQ(r.err, "");
}

TEST_F(StepperTool, WheelHomesThenTurnsToTheSlot)
{
    // A slot is asked for on a wheel that has not been homed, so the tool homes first, as the
    // expected progress lines show.
    RunResult r = run_program("zeb", {"wheel", "zebfil0", "--slot", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Homing...\nTurning to slot 3...\nDone in ")) << r.out;
    // From the index: 14 steps to slot 0, then 34 + 34 + 35.
    EXPECT_TRUE(has(r, "Slot          3\nPosition      -117 steps\n")) << r.out;

    // zebfil1 has a name in its description, so Model reads W5. --home alone homes and stops at
    // slot 0 and position 0.
    r = run_program("zeb", {"wheel", "zebfil1", "--home"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Model         W5\nHoming...\n")) << r.out;
    // This status reads 0x00000000 where zebfil0's read 0x10000000. Both values are printed as at
    // rest.
    EXPECT_TRUE(
        has(r, "Slot          0\nPosition      0 steps\nStatus        0x00000000 (at rest)\n"))
        << r.out;
}

TEST_F(StepperTool, SerialPortsTakeTheSerialDomain)
{
    // A COM port is opened in another domain than a USB device: 0x0203 here against 0x0202 for
    // zebfil0.
    RunResult r = run_program("zeb", {"wheel", "COM1", "--slot", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Device        COM1 (domain 0x0203)\n")) << r.out;
    // The serial wheel's description gives no slot count, yet it reports five slots, and slot 2
    // lands at -96 steps.
    EXPECT_TRUE(has(r, "Slots         5\nSlot          2\nPosition      -96 steps\n")) << r.out;

    r = run_program("zeb", {"focus", "\\\\?\\COM2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The COM2 entry gives only hwtype and firmware, so Model, Position, Extent and the empty
    // temperature list are not taken from the devices text.
    EXPECT_EQ(r.out,
              "Device        \\\\?\\COM2 (domain 0x0303)\n"
              "Model         ZEB Focuser\n"
              "Position      1050 steps\n"
              "Extent        2100 steps\n"
              "Status        0x10000000 (at rest)\n"
              "Temperatures  none\n");
}

TEST_F(StepperTool, FocuserShowsAndMoves)
{
    RunResult r = run_program("zeb", {"focus", "zebfoc0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The two configured temperatures come out as three readings: indexes 0 and 1 both show 12.50
    // C and index 2 shows 8.25 C.
    EXPECT_EQ(r.out,
              "Device        zebfoc0 (domain 0x0302)\n"
              "Model         F7\n"
              "Position      3500 steps\n"
              "Extent        7000 steps\n"
              "Status        0x00000000 (at rest)\n"
              "Temperatures  0: 12.50 C, 1: 12.50 C, 2: 8.25 C\n");

    // --to is an absolute position. From the starting 3500 the tool moves 6000 - 3500 = 2500
    // steps.
    r = run_program("zeb", {"focus", "zebfoc0", "--to", "6000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Moving 2500 steps...\n")) << r.out;
    EXPECT_TRUE(has(r, "Position      6000 steps\n")) << r.out;

    // Each run starts from the simulator's 3500 again.  Longer than one
    // request: in turns.
    r = run_program("zeb", {"focus", "zebfoc0", "--steps", "-5000"});
    // 3500 - 5000 would be -1500. The expected 0 shows the move stops at the near end of travel
    // instead of failing.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Position      0 steps\n")) << r.out;  // stopped at its end
    // 3500 + 5000 would be 8500, past the 7000 extent, so it stops at 7000. The exit status of
    // this run is not checked.
    r = run_program("zeb", {"focus", "zebfoc0", "--steps", "5000"});
    EXPECT_TRUE(has(r, "Position      7000 steps\n")) << r.out;  // and at the other

    // Homing a focuser ends at position 0. The "Homing..." line is the same text the wheel prints.
    r = run_program("zeb", {"focus", "zebfoc0", "--home"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Homing...\n")) << r.out;
    EXPECT_TRUE(has(r, "Position      0 steps\n")) << r.out;
}

// The device may follow the options; an option's value is never taken for
// it, also one that looks like no option (-5).
TEST_F(StepperTool, OptionsMayComeBeforeTheDevice)
{
    // "-5" after --steps is taken as its value although it starts with a dash, and zebfoc0 after
    // it is still the device, so 3500 - 5 = 3495.
    RunResult r = run_program("zeb", {"focus", "--steps", "-5", "zebfoc0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Moving -5 steps...\n")) << r.out;
    EXPECT_TRUE(has(r, "Position      3495 steps\n")) << r.out;
    // Naming the domain as usb-wheel gives the same 0x0202 the tool picks by itself for zebfil0.
    r = run_program("zeb", {"wheel", "--slot", "2", "--domain", "usb-wheel", "zebfil0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r, "Device        zebfil0 (domain 0x0202)\n")) << r.out;
    EXPECT_TRUE(has(r, "Slot          2\n")) << r.out;
}

TEST_F(StepperTool, WrongLinesAndFailures)
{
    // Status 2 is for a wrong command line, including a value the device's own limits rule out,
    // such as slot 7 on a 7-slot wheel. Status 1 is for a device that cannot be opened or is of
    // the wrong kind.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"wheel"}, 2, "zeb: which device? (see zeb wheel --help)\n"},
        {{"focus"}, 2, "zeb: which device? (see zeb focus --help)\n"},
        {{"wheel", "zebfil0", "--slot", "7"},
         2,
         "zeb: slot 7 is beyond the wheel's 7 slots (0 to 6)\n"},
        {{"wheel", "zebfil0", "--slot", "one"},
         2,
         "zeb: --slot one: expected a slot from 0 (see zeb wheel --help)\n"},
        {{"wheel", "zebfil0", "--slot", "1", "--home"},
         2,
         "zeb: choose one of --slot and --home (see zeb wheel --help)\n"},
        {{"focus", "zebfoc0", "--to", "7001"},
         2,
         "zeb: position 7001 is beyond the focuser's travel (0 to 7000)\n"},
        {{"focus", "zebfoc0", "--steps"}, 2, "zeb: --steps needs a value (see zeb focus --help)\n"},
        {{"wheel", "zebfil7"},
         1,
         "zeb: cannot open zebfil7 in domain 0x0202: -19 (no such device)\n"},
        {{"focus", "zebfil0"}, 1, "zeb: zebfil0 is a filter wheel, not a focuser\n"},
        {{"wheel", "COM9"}, 1, "zeb: cannot open COM9 in domain 0x0203: -19 (no such device)\n"},
    };
    // EXPECT_ lets the loop go on after a failing case. A wrong status prints that case's
    // arguments.
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(StepperTool, HelpForBothCommands)
{
    // Only the first line of the help is fixed; the rest of the text may change.
    RunResult r = run_program("zeb", {"wheel", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Usage: zeb wheel DEVICE [--slot N | --home] [--domain DOMAIN]");
    // "help focus" is a second way to reach a command's usage, next to "wheel --help" above.
    r = run_program("zeb", {"help", "focus"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Usage: zeb focus DEVICE [--steps N | --to POS | --home] [--domain DOMAIN]");
    // Top-level help must list both commands, each indented by two spaces and followed by spaces.
    r = run_program("zeb", {"--help"});
    EXPECT_NE(r.out.find("  wheel  "), std::string::npos);
    EXPECT_NE(r.out.find("  focus  "), std::string::npos);
}

}  // namespace
