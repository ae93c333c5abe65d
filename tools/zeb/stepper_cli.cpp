#include "tools/zeb/stepper_cli.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace cli {

namespace {

bool moving(uint32_t status)
{
    return (status & (ZEB_FILTER_STATUS_MOVING_MASK | ZEB_FILTER_STATUS_HOMING)) != 0;
}

}  // namespace

void print_row(const char* label, const std::string& value)
{
    std::printf("%-14s%s\n", label, value.c_str());
}

bool parse_number(const std::string& text, int32_t* value)
{
    long long v = 0;
    if (!parse_whole(text, &v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = int32_t(v);
    return true;
}

bool parse_stepper_args(const std::vector<std::string>& args, uint32_t type, const char* command,
                        StepperArgs* out, int* status)
{
    bool domain_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--domain" && i + 1 < args.size()) {
            if (!parse_domain(args[++i], &out->domain)) {
                *status = fail(usage, "not a domain: " + args[i] + "\n" + domain_help);
                return false;
            }
            domain_given = true;
        } else if (out->device.empty() && args[i].rfind("--", 0) != 0) {
            out->device = args[i];
        } else {
            out->options.push_back(args[i]);
        }
    }
    if (out->device.empty()) {
        *status = fail(usage, std::string("which device? (see zeb ") + command + " --help)");
        return false;
    }
    if (!domain_given)
        out->domain = domain_for(out->device, type);
    return true;
}

bool open_stepper(const StepperArgs& args, zeb_handle* handle, int* status)
{
    const int error = ZEBOpen(handle, args.device.c_str(), args.domain);
    if (error) {
        *status = fail(failed, open_failure(args.device, args.domain, error));
        return false;
    }
    print_row("Device", args.device + " (domain " + domain_name(args.domain) + ")");
    char model[256];
    print_row("Model", ZEBGetModel(*handle, model, sizeof model) == 0 && model[0] ? model : "none");
    return true;
}

std::string status_text(uint32_t status)
{
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x", unsigned(status));
    const char* meaning = (status & ZEB_FILTER_STATUS_HOMING)        ? "homing"
                          : (status & ZEB_FILTER_STATUS_MOVING_MASK) ? "moving"
                                                                     : "at rest";
    return std::string(word) + " (" + meaning + ")";
}

int follow_motion(zeb_handle handle)
{
    using steady = std::chrono::steady_clock;
    steady::time_point shown{};
    for (;;) {
        uint32_t status = 0;
        int32_t remaining = 0;
        int error = ZEBGetDeviceStatus(handle, &status);
        if (!error)
            error = ZEBGetStepsRemaining(handle, &remaining);
        if (error)
            return error;
        if (!moving(status) && remaining == 0)
            return 0;
        if (steady::now() - shown >= std::chrono::seconds(1)) {
            std::printf("  %d steps to go\n", remaining);
            std::fflush(stdout);
            shown = steady::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int home(zeb_handle handle)
{
    std::printf("Homing...\n");
    std::fflush(stdout);
    int error = ZEBHomeDevice(handle);
    if (!error)
        error = follow_motion(handle);
    return error;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace cli
