// What the wheel and focus commands share: opening the device in the right
// domain, showing a status word, and following a motion until it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/zeb/cli.h"

namespace cli {

// The device a stepper command works on: DEVICE and --domain.
struct StepperArgs {
    std::string device;
    zeb_domain domain = 0;
    bool domain_given = false;
};

// Reads DEVICE and --domain with the command's own options.
void read_stepper_args(OptionReader& reader, StepperArgs* args);
// After the reading: "which device?" in *problem when none was given, else
// true, the domain given or, by default, the USB one of `type` or its
// serial one when DEVICE names a serial port (COM1, \\?\COM1, ttyUSB0,
// /dev/...).
bool settle_stepper_args(StepperArgs* args, uint32_t type, std::string* problem);

// Opens the device and shows what it is (the report's Device and Model
// lines); false after the message.
bool open_stepper(const StepperArgs& args, zeb_handle* handle, int* status);

// "slot 7 is beyond the wheel's 7 slots (0 to 6)"
std::string beyond_the_wheel(int32_t slot, int32_t slots);

// "0x10000003 (moving)"
std::string status_text(uint32_t status);

// Follows a motion the device started until the device reports it at
// rest, printing the steps to go once a second ("  1234 steps to go").  0,
// or the error of the call that failed.
int follow_motion(zeb_handle handle);
// Homes the device ("Homing...") and follows it until it is at rest.
int home(zeb_handle handle);
double seconds_since(std::chrono::steady_clock::time_point start);

}  // namespace cli
