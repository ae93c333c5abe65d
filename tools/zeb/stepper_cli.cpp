/*
 * Shared steps for commands that open one device by name and move it. The steps run in order:
 * read_stepper_args registers the DEVICE operand and --domain, and settle_stepper_args, after
 * reading, demands a device and fills in the domain when none was given. open_stepper then opens
 * the device and prints its header rows. home and follow_motion start a motion and report the
 * remaining steps through focus::wait_for_motion.
 */
#include "tools/zeb/stepper_cli.h"

#include <chrono>
#include <cstdio>

#include "tools/focus/device_waits.h"

namespace cli {

void read_stepper_args(OptionReader& reader, StepperArgs* args)
{
    reader.operand(&args->device)
        .value("--domain", domain_value(&args->domain), &args->domain_given);
}

bool settle_stepper_args(StepperArgs* args, uint32_t type, std::string* problem)
{
    if (args->device.empty()) {
        *problem = "which device?";
        return false;
    }
    if (!args->domain_given)
        args->domain = domain_for(args->device, type);
    return true;
}

bool open_stepper(const StepperArgs& args, zeb_handle* handle, int* status)
{
    const int error = ZEBOpen(handle, args.device.c_str(), args.domain);
    if (error) {
        *status = fail(failed, open_failure(args.device, args.domain, error));
        return false;
    }
    print_row("Device", device_text(args.device, args.domain));
    char model[256];
    // Shows "none" when the call fails or returns an empty model.
    print_row("Model", ZEBGetModel(*handle, model, sizeof model) == 0 && model[0] ? model : "none");
    return true;
}

// Example: slot 7 of 5 gives "slot 7 is beyond the wheel's 5 slots (0 to 4)".
std::string beyond_the_wheel(int32_t slot, int32_t slots)
{
    return "slot " + std::to_string(slot) + " is beyond the wheel's " + std::to_string(slots) +
           " slots (0 to " + std::to_string(slots - 1) + ")";
}

std::string status_text(uint32_t status)
{
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x", unsigned(status));
    // The homing bit takes precedence over the moving bits.
    const char* meaning = (status & ZEB_FILTER_STATUS_HOMING)        ? "homing"
                          : (status & ZEB_FILTER_STATUS_MOVING_MASK) ? "moving"
                                                                     : "at rest";
    return std::string(word) + " (" + meaning + ")";
}

int follow_motion(zeb_handle handle)
{
    using steady = std::chrono::steady_clock;
    steady::time_point shown{};
    const focus::WaitResult r =
        focus::wait_for_motion(handle,
                               {nullptr,
                                [&](int32_t remaining) {
                                    // Reports are spaced at least a second apart, however often
                                    // the callback runs.
                                    if (steady::now() - shown >= std::chrono::seconds(1)) {
                                        std::printf("  %d steps to go\n", remaining);
                                        std::fflush(stdout);
                                        shown = steady::now();
                                    }
                                }},
                               std::chrono::milliseconds(100));
    // Only the error is passed on.
    return r.error;
}

int home(zeb_handle handle)
{
    std::printf("Homing...\n");
    std::fflush(stdout);
    int error = ZEBHomeDevice(handle);
    // The motion is followed only when homing was started.
    if (!error)
        error = follow_motion(handle);
    return error;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace cli
