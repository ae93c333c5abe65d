// What the wheel and focus commands share: opening the device in the right
// domain, showing a status word, and following a motion until it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zeb/cli.h"

namespace cli {

// The command line of a stepper command: the device, its domain and the
// remaining arguments (the command's own options).
struct StepperArgs {
    std::string device;
    zeb_domain domain = 0;
    std::vector<std::string> options;
};

// Takes DEVICE and --domain out of `args`.  The domain defaults to the USB
// one of `type`, or its serial one when DEVICE names a serial port (COM1,
// \\?\COM1, ttyUSB0, /dev/...).  False (after the message) on a wrong line.
bool parse_stepper_args(const std::vector<std::string>& args, uint32_t type, const char* command,
                        StepperArgs* out, int* status);

// Opens the device and shows what it is (the report's Device and Model
// lines); false after the message.
bool open_stepper(const StepperArgs& args, zeb_handle* handle, int* status);

// "0x10000003 (moving)"
std::string status_text(uint32_t status);

// Follows a motion the device started until the device reports it at
// rest, printing the steps to go once a second ("  1234 steps to go").  0,
// or the error of the call that failed.
int follow_motion(zeb_handle handle);
// Homes the device ("Homing...") and follows it until it is at rest.
int home(zeb_handle handle);
double seconds_since(std::chrono::steady_clock::time_point start);

// One line of a report: "Slots         7".
void print_row(const char* label, const std::string& value);
// A whole number from the command line; false when it is none.
bool parse_number(const std::string& text, int32_t* value);

}  // namespace cli
