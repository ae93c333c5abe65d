/*
 * Runs zeb focus: it reads the command line, opens a focuser, optionally moves it by a number of
 * steps, to a position or to home, and then prints its position, extent, status and temperatures.
 * When ZEB_HAVE_EXPOSE is defined, an autofocus request is handed on before any option is read. A
 * move to a position becomes a relative move from the position read back. Every relative move is
 * sent in parts of at most chunk steps, and each part is followed to its end before the next. Once
 * the handle is open, it is closed on every return path.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zeb/stepper_cli.h"
#ifdef ZEB_HAVE_EXPOSE
#include "tools/zeb/auto_focus.h"
#endif

namespace cli {
namespace {

const char help[] =
    "Usage: zeb focus DEVICE [--steps N | --to POS | --home] [--domain DOMAIN]\n"
    "\n"
    "Shows a focuser: its position, its extent (the travel in steps), its status\n"
    "word and its temperatures.\n"
    "\n"
    "  --steps N   move N steps (negative: inwards)\n"
    "  --to POS    move to position POS (0 to the extent)\n"
    "  --home      move to the inner end, position 0\n"
    "\n"
    "DEVICE is a name from zeb list (zebfoc0, \\\\?\\COM2), a USB serial number or\n"
    "a device path.  DOMAIN defaults to usb-focuser, or to serial-focuser when\n"
    "DEVICE is a serial port (COM2, \\\\?\\COM2, ttyUSB0, /dev/...).\n"
    "\n";

// The most steps one request moves; longer moves go in turns.
constexpr int32_t chunk = 4095;

// Each part is followed with follow_motion before the next is sent, and the first error returns
// with the remaining steps unsent. For example, 10000 steps go as 4095, 4095 and 1810, and -5000
// go as -4095 and -905; zero steps sends nothing and returns 0.
int move(zeb_handle h, int64_t steps)
{
    std::printf("Moving %lld steps...\n", static_cast<long long>(steps));
    std::fflush(stdout);
    while (steps != 0) {
        const int32_t part = int32_t(steps > chunk ? chunk : steps < -chunk ? -chunk : steps);
        int error = ZEBStepMotorAsync(h, part);
        if (!error)
            error = follow_motion(h);
        if (error)
            return error;
        steps -= part;
    }
    return 0;
}

// Channels 0 up to the number of sensors; the first one refused ends the
// list (the library logs why).
std::string temperatures(zeb_handle h)
{
    std::string text;
    // At most 16 channels are read.
    for (int32_t channel = 0; channel < 16; ++channel) {
        double degrees = 0;
        if (ZEBReadTemperature(h, channel, &degrees) != 0)
            break;
        char one[48];
        std::snprintf(one, sizeof one, "%s%d: %.2f C", text.empty() ? "" : ", ", channel, degrees);
        text += one;
    }
    // "none" means channel 0 itself was refused.
    return text.empty() ? "none" : text;
}

// Position and status are always printed, with "?" and the error when the read fails; the extent
// row is left out when it cannot be read.
void show(zeb_handle h)
{
    int32_t value = 0;
    int rc = ZEBGetStepperPosition(h, &value);
    print_row("Position", rc == 0 ? std::to_string(value) + " steps" : "? " + describe_error(rc));
    if (ZEBGetFocuserExtent(h, &value) == 0)
        print_row("Extent", std::to_string(value) + " steps");
    uint32_t status = 0;
    rc = ZEBGetDeviceStatus(h, &status);
    print_row("Status", rc == 0 ? status_text(status) : "? " + describe_error(rc));
    print_row("Temperatures", temperatures(h));
}

enum class Move { none, steps, to, home };

int run(const std::vector<std::string>& args)
{
#ifdef ZEB_HAVE_EXPOSE
    if (wants_auto_focus(args))
        return auto_focus(args);
#endif
    StepperArgs a;
    bool to_home = false, by_steps = false, to_position = false;
    int32_t steps_asked = 0, target = 0;
    OptionReader reader;
    read_stepper_args(reader, &a);
    reader.flag("--home", &to_home)
        .value("--steps",
               whole_value(&steps_asked, INT32_MIN, INT32_MAX, "expected a number of steps"),
               &by_steps)
        .value("--to", whole_value(&target, INT32_MIN, INT32_MAX, "expected a position"),
               &to_position);
    std::string problem;
    // The conflict check runs only when reading and settling succeeded, so the first problem found
    // is the one reported; the sum of the bools counts how many of the three options were given.
    if (reader.read(args, &problem) && settle_stepper_args(&a, ZEB_TYPE_FOCUSER, &problem) &&
        to_home + by_steps + to_position > 1)
        problem = "choose one of --steps, --to and --home";
    if (!problem.empty())
        return wrong_line("focus", problem);
    const Move what = to_home       ? Move::home
                      : by_steps    ? Move::steps
                      : to_position ? Move::to
                                    : Move::none;
    // For home or no move, target stays 0 and amount is not used.
    const int32_t amount = by_steps ? steps_asked : target;

    zeb_handle h = -1;
    int status = ok;
    if (!open_stepper(a, &h, &status))
        return status;
    // The clock starts after opening, so "Done in" times only the move.
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    // Held in 64 bits because amount minus position can fall outside the int32 range, for example
    // 2000000000 minus -2000000000.
    int64_t steps = amount;
    if (what == Move::to) {
        int32_t extent = 0, position = 0;
        error = ZEBGetFocuserExtent(h, &extent);
        // With an extent of 50000, a position of 12000 and --to 30000, the check passes and steps
        // becomes 18000. If reading the extent or the position fails, steps is still computed, but
        // error blocks the move.
        if (!error && (amount < 0 || amount > extent)) {
            ZEBClose(h);
            return fail(usage, "position " + std::to_string(amount) +
                                   " is beyond the focuser's travel (0 to " +
                                   std::to_string(extent) + ")");
        }
        if (!error)
            error = ZEBGetStepperPosition(h, &position);
        steps = int64_t(amount) - position;
    }
    if (!error && (what == Move::steps || what == Move::to))
        error = move(h, steps);
    if (!error && what == Move::home)
        error = home(h);
    if (!error && what != Move::none)
        std::printf("Done in %.1f s.\n", seconds_since(start));
    // After an error the state is not shown; only the failure is reported.
    if (!error)
        show(h);
    ZEBClose(h);
    if (error)
        return fail(failed, "the focuser failed: " + describe_error(error));
    return ok;
}

// Autofocus, where zeb takes frames (as zeb expose), has its own part.
const std::string full_help = std::string(help)
#ifdef ZEB_HAVE_EXPOSE
                              + auto_focus_help
#endif
    ;

}  // namespace

// full_help is defined earlier in this file, so it is constructed before this object and the
// pointer taken from it is valid here.
const Command focus_command = {"focus", "show a focuser, move it, home it or autofocus",
                               full_help.c_str(), run};

}  // namespace cli
