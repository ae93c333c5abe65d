/*
 * Implements the wheel command: it reads DEVICE, --domain and either --slot or --home, opens the
 * wheel, homes it and/or turns it, then prints its slot count, slot, position and status. run
 * checks every argument before opening the device, and closes the handle on each path once it is
 * open.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zeb/stepper_cli.h"

namespace cli {
namespace {

const char help[] =
    "Usage: zeb wheel DEVICE [--slot N | --home] [--domain DOMAIN]\n"
    "\n"
    "Shows a filter wheel: its slot count, the slot it is at, its motor position\n"
    "and its status word.\n"
    "\n"
    "  --slot N   turn the wheel to slot N (counted from 0)\n"
    "  --home     send the wheel to its home index, then to slot 0\n"
    "\n"
    "The library does not know where a wheel stands until it has homed it, so a\n"
    "wheel just opened homes before it turns to a slot.\n"
    "\n"
    "DEVICE is a name from zeb list (zebfil0, \\\\?\\COM1), a USB serial number or\n"
    "a device path.  DOMAIN defaults to usb-wheel, or to serial-wheel when DEVICE\n"
    "is a serial port (COM1, \\\\?\\COM1, ttyUSB0, /dev/...).\n"
    "\n";

// A negative slot from ZEBGetFilterPos means the wheel has not homed since it was opened, so it
// homes first. A failed read returns that error without turning.
int turn_to(zeb_handle h, int32_t slot)
{
    int32_t current = -1;
    int error = ZEBGetFilterPos(h, &current);
    if (!error && current < 0)
        error = home(h);
    if (error)
        return error;
    std::printf("Turning to slot %d...\n", slot);
    std::fflush(stdout);
    return ZEBSetFilterPos(h, slot);
}

void show(zeb_handle h)
{
    int32_t value = 0;
    if (ZEBGetFilterCount(h, &value) == 0)
        print_row("Slots", std::to_string(value));
    if (ZEBGetFilterPos(h, &value) == 0)
        print_row("Slot", value < 0 ? "unknown (not homed since opened)" : std::to_string(value));
    int rc = ZEBGetStepperPosition(h, &value);
    print_row("Position", rc == 0 ? std::to_string(value) + " steps" : "? " + describe_error(rc));
    uint32_t status = 0;
    rc = ZEBGetDeviceStatus(h, &status);
    print_row("Status", rc == 0 ? status_text(status) : "? " + describe_error(rc));
}

int run(const std::vector<std::string>& args)
{
    StepperArgs a;
    bool to_home = false;
    bool to_slot = false;
    int32_t slot = 0;
    OptionReader reader;
    read_stepper_args(reader, &a);
    reader.flag("--home", &to_home)
        .value("--slot", whole_value(&slot, 0, INT32_MAX, "expected a slot from 0"), &to_slot);
    std::string problem;
    // The conflict is checked only after reading and settling succeed, so an earlier message in
    // problem is the one reported.
    if (reader.read(args, &problem) && settle_stepper_args(&a, ZEB_TYPE_FILTERWHEEL, &problem) &&
        to_home && to_slot)
        problem = "choose one of --slot and --home";
    if (!problem.empty())
        return wrong_line("wheel", problem);

    zeb_handle h = -1;
    int status = ok;
    if (!open_stepper(a, &h, &status))
        return status;
    int32_t slots = 0;
    int error = ZEBGetFilterCount(h, &slots);
    // When the count cannot be read, this check is skipped and the error is reported below. With 7
    // slots, --slot 7 fails as a usage error; whole_value already keeps the slot at 0 or above.
    if (!error && to_slot && slot >= slots) {
        ZEBClose(h);
        return fail(usage, beyond_the_wheel(slot, slots));
    }
    // The clock starts after the slot check, so the reported time covers only homing and turning.
    const auto start = std::chrono::steady_clock::now();
    if (!error && to_home)
        error = home(h);
    if (!error && to_slot)
        error = turn_to(h, slot);
    if (!error && (to_home || to_slot))
        std::printf("Done in %.1f s.\n", seconds_since(start));
    // show reports its own failed reads as "?" rows instead of failing the command.
    if (!error)
        show(h);
    ZEBClose(h);
    // The handle is already closed here, before the error is returned.
    if (error)
        return fail(failed, "the wheel failed: " + describe_error(error));
    return ok;
}

}  // namespace

const Command wheel_command = {"wheel", "show a filter wheel, turn it to a slot or home it", help,
                               run};

}  // namespace cli
