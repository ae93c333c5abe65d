// What the commands of the zeb tool share: arguments, domains, error texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libzeb.h>
#include <libzeb_ext.h>

#include "tools/zeb/numbers.h"
#include "tools/zeb/option_reader.h"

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
// An option's value that is a domain; refused with the list of names.
TakeValue domain_value(zeb_domain* to);
// The domain of a device of `type` (ZEB_TYPE_*) that a name suggests when
// none is given: a parallel port's name (ccdpar0, ccdpar1, ... in any case)
// means the parallel port, a serial port's (COM1, \\?\COM1, ttyUSB0,
// /dev/...) the serial port, anything else USB.
zeb_domain domain_for(const std::string& name, uint32_t type);
// The same for a camera: parallel-camera or usb-camera.
zeb_domain camera_domain_for(const std::string& name);
// The domains to look for a device of any type in, the likeliest first, by
// what the name says: the family of a listed name (zebcam0 a camera,
// zebfil0 a filter wheel, zebfoc0 a focuser, ccdpar0 a parallel-port
// camera), a serial port a filter wheel or a focuser; anything else (a USB
// serial number) a camera, a filter wheel or a focuser.
std::vector<zeb_domain> likely_domains(const std::string& name);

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
// (no such device)"; or, when the name opens as a device of another type
// (tried in its likely domains), "zebcam0 is a camera, not a filter wheel".
std::string open_failure(const std::string& name, zeb_domain domain, int error);

// Whether an open camera takes a set point: no only when the library says
// so (ZEB_EXT_SUPPORTS_SET_POINT, from extension version 2 on); a library
// too old to tell is taken at its word.
bool takes_set_point(zeb_handle camera);
// "zebpro0 cannot take a set point (...)"
std::string no_set_point(const std::string& device);

// Prints "zeb: <message>" to standard error; returns `status`.
int fail(int status, const std::string& message);

// One line of a report on standard output: "Slots         7".
void print_row(const char* label, const std::string& value);
// A device as a report names it: "zebcam0 (domain 0x0102)".
std::string device_text(const std::string& name, zeb_domain domain);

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
