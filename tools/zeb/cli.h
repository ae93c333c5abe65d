// What the commands of the zeb tool share: arguments, domains, error texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libzeb.h>
#include <libzeb_ext.h>

#include "tools/zeb/numbers.h"

namespace cli {

// Exit statuses.
constexpr int ok = 0;
constexpr int failed = 1;  // a device or the library failed
constexpr int usage = 2;   // the command line was wrong

// "-19 (no such device)"
std::string describe_error(int error);

// A domain from a number ("0x0102", "258") or a name ("usb-camera").
bool parse_domain(const std::string& text, zeb_domain* domain);
std::string domain_name(zeb_domain domain);
// The help text's list of domain names.
extern const char domain_help[];
// The camera domain a device name suggests when none is given: a parallel
// port's name (ccdpar0, ccdpar1, ... in any case) means parallel-camera,
// anything else usb-camera.
zeb_domain camera_domain_for(const std::string& name);

// A device opened for one command, closed when the command is done with it.
class OpenDevice {
public:
    OpenDevice(const std::string& name, zeb_domain domain);
    ~OpenDevice();
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;
    bool is_open() const { return open_; }
    zeb_handle handle() const { return handle_; }
    int error() const { return error_; }

private:
    zeb_handle handle_ = -1;
    bool open_ = false;
    int error_ = 0;
};
// Why a device did not open: "cannot open zebcam7 in domain 0x0102: -19
// (no such device)".
std::string open_failure(const std::string& name, zeb_domain domain, int error);

// Prints "zeb: <message>" to standard error; returns `status`.
int fail(int status, const std::string& message);

struct Command {
    const char* name;
    const char* summary;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

extern const Command list_command;
extern const Command info_command;
extern const Command cool_command;
#ifdef ZEB_HAVE_EXPOSE
extern const Command expose_command;
#endif
extern const Command wheel_command;  // wheel_command.cpp
extern const Command focus_command;  // focus_command.cpp

bool wants_help(const std::vector<std::string>& args);

}  // namespace cli
