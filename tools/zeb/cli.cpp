/*
 * Shared helpers for the zeb commands: parsing domain names and numbers, guessing a device's
 * domain from its name, holding an open device handle, and building error and report texts. The
 * name tests starts_with, serial_port_name and type_of_family feed domain_for and likely_domains.
 * open_failure uses likely_domains to reopen a failed name as other device types, so its message
 * can say what the name really is. OpenDevice opens in its constructor and closes in its
 * destructor only if the open succeeded, so a command keeps one for as long as it uses the device.
 */
#include "tools/zeb/cli.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace cli {
namespace {

// One entry of the table that parse_domain checks, by exact name, before it tries to read a
// number.
struct NamedDomain {
    const char* name;
    zeb_domain domain;
};

// Must hold the same names and values as domain_help, which the user is shown when a domain is
// refused.
const NamedDomain named_domains[] = {
    {"usb-camera", 0x0102},         {"parallel-camera", 0x0101}, {"usb-wheel", 0x0202},
    {"serial-wheel", 0x0203},       {"usb-focuser", 0x0302},     {"serial-focuser", 0x0303},
    {"usb-camera-by-port", 0x8102},
};

}  // namespace

// Kept in step with named_domains by hand; domain_value appends it to its refusal message.
const char domain_help[] =
    "Domains: usb-camera (0x0102), parallel-camera (0x0101), usb-wheel (0x0202),\n"
    "serial-wheel (0x0203), usb-focuser (0x0302), serial-focuser (0x0303),\n"
    "usb-camera-by-port (0x8102), or any domain number.\n";

std::string describe_error(int error)
{
    char meaning[ZEB_EXT_ERROR_TEXT_SIZE];
    // When the library has no text for the code, only the number is given, so a message never
    // carries a buffer the library did not fill.
    if (ZEBGetErrorText(error, meaning, sizeof meaning) != 0)
        return std::to_string(error);
    return std::to_string(error) + " (" + meaning + ")";
}

namespace {

// Whether `name` starts with `prefix` (lower case), ignoring case, and has
// more after it.
bool starts_with(const std::string& name, const char* prefix)
{
    // Each prefix character is compared with the lower-cased name character, so prefixes must be
    // written in lower case.
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= name.size() || std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
            return false;
    // At least one character must follow the prefix: "COM1" matches "com", but "com" alone does
    // not.
    return name.size() > i;
}

bool serial_port_name(const std::string& name)
{
    // Windows serial ports come bare (COM3) or in either device-path form; "tty" and "/dev/" cover
    // Unix, and "/dev/" accepts any device path.
    for (const char* prefix : {"com", "\\\\?\\com", "\\\\.\\com", "tty", "/dev/"})
        if (starts_with(name, prefix))
            return true;
    return false;
}

// The device type a listed name's family stands for (the names the
// library's listing proposes); 0 for other names.
uint32_t type_of_family(const std::string& name)
{
    if (starts_with(name, "ccdpar"))
        return ZEB_TYPE_CAMERA;
    // Where a prefix ends in a dash, the dash is part of the match, and more must follow it.
    for (const char* family : {"zebpro", "zebcam", "kwycam", "jzocam", "vunqcam-"})
        if (starts_with(name, family))
            return ZEB_TYPE_CAMERA;
    if (starts_with(name, "zebfil"))
        return ZEB_TYPE_FILTERWHEEL;
    if (starts_with(name, "zebfoc"))
        return ZEB_TYPE_FOCUSER;
    return 0;
}

// "a camera", "a filter wheel", "a focuser"; none for other types.
const char* type_words(uint32_t type)
{
    switch (type) {
    case ZEB_TYPE_CAMERA:
        return "a camera";
    case ZEB_TYPE_FILTERWHEEL:
        return "a filter wheel";
    case ZEB_TYPE_FOCUSER:
        return "a focuser";
    default:
        return nullptr;
    }
}

}  // namespace

// Cameras only choose between parallel and USB, other types only between serial and USB:
// ("ccdpar1", camera) gives camera|parallel, ("COM3", focuser) gives focuser|serial, ("COM3",
// camera) gives camera|USB.
zeb_domain domain_for(const std::string& name, uint32_t type)
{
    if (type == ZEB_TYPE_CAMERA)
        return ZEB_TYPE_CAMERA | (starts_with(name, "ccdpar") ? ZEB_IFACE_PARALLEL : ZEB_IFACE_USB);
    return type | (serial_port_name(name) ? ZEB_IFACE_SERIAL : ZEB_IFACE_USB);
}

zeb_domain camera_domain_for(const std::string& name) { return domain_for(name, ZEB_TYPE_CAMERA); }

std::vector<zeb_domain> likely_domains(const std::string& name)
{
    std::vector<uint32_t> types;
    // A serial port is tried only as a wheel or a focuser, never as a camera.
    if (serial_port_name(name))
        types = {ZEB_TYPE_FILTERWHEEL, ZEB_TYPE_FOCUSER};
    else if (const uint32_t type = type_of_family(name))
        types = {type};
    else
        types = {ZEB_TYPE_CAMERA, ZEB_TYPE_FILTERWHEEL, ZEB_TYPE_FOCUSER};
    // One domain per type, in the order of types: an unknown name gives camera, wheel, focuser.
    std::vector<zeb_domain> domains;
    for (uint32_t type : types)
        domains.push_back(domain_for(name, type));
    return domains;
}

bool parse_domain(const std::string& text, zeb_domain* domain)
{
    for (const auto& d : named_domains)
        if (text == d.name) {
            *domain = d.domain;
            return true;
        }
    char* end = nullptr;
    // Base 0 reads decimal, 0x hex or leading-0 octal, so "258" and "0x0102" give the same domain.
    // The empty test is needed because strtoul on "" returns 0 with end at the terminator;
    // trailing text and values above 16 bits are refused.
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end || value > 0xFFFF)
        return false;
    *domain = zeb_domain(value);
    return true;
}

TakeValue domain_value(zeb_domain* to)
{
    // The lambda keeps only the pointer, so the target must outlive the reader that calls it; an
    // empty string means the value was taken.
    return [to](const std::string& value) {
        return parse_domain(value, to) ? std::string()
                                       : "not a domain\n" + std::string(domain_help);
    };
}

std::string domain_name(zeb_domain domain)
{
    char text[16];
    // Zero-padded to four hex digits: 258 prints as 0x0102.
    std::snprintf(text, sizeof text, "0x%04x", unsigned(domain));
    return text;
}

OpenDevice::OpenDevice(const std::string& name, zeb_domain domain)
{
    // handle_ is meaningful only when open_ is true; on failure the library's code stays in error_
    // for open_failure.
    error_ = ZEBOpen(&handle_, name.c_str(), domain);
    open_ = error_ == 0;
}

OpenDevice::~OpenDevice()
{
    // Closes only what was opened, so a failed open leaves nothing to release.
    if (open_)
        ZEBClose(handle_);
}

std::string open_failure(const std::string& name, zeb_domain domain, int error)
{
    // Only a camera, wheel or focuser request gets the probe below, since type_words names only
    // those.
    const uint32_t wanted = domain & ZEB_TYPE_MASK;
    // (A device another process holds is not asked again as something else.)
    if (type_words(wanted) && error != ZEB_EXT_ERR_BUSY)
        for (zeb_domain other : likely_domains(name)) {
            const uint32_t type = other & ZEB_TYPE_MASK;
            // Each probe is a whole open and close through a temporary OpenDevice; the requested
            // type is skipped, so the message never reads "a camera, not a camera".
            if (type != wanted && OpenDevice(name, other).is_open())
                return name + " is " + type_words(type) + ", not " + type_words(wanted);
        }
    return "cannot open " + name + " in domain " + domain_name(domain) + ": " +
           describe_error(error);
}

bool takes_set_point(zeb_handle camera)
{
    int32_t version = 0;
    uint32_t capabilities = 0;
    // A failed version query, a version below 2 or a failed capability query all answer true: the
    // library cannot tell, so the set point is attempted.
    if (ZEBGetExtensionVersion(&version) != 0 || version < 2 ||
        ZEBGetCapabilities(camera, &capabilities) != 0)
        return true;
    return (capabilities & ZEB_EXT_SUPPORTS_SET_POINT) != 0;
}

std::string no_set_point(const std::string& device)
{
    return device +
           " cannot take a set point: its firmware or hardware revision does not let the "
           "library set the cooler";
}

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "zeb: %s\n", message.c_str());
    return status;
}

void print_row(const char* label, const std::string& value)
{
    // The label is padded to 14 columns so that values line up.
    std::printf("%-14s%s\n", label, value.c_str());
}

std::string device_text(const std::string& name, zeb_domain domain)
{
    return name + " (domain " + domain_name(domain) + ")";
}

bool wants_help(const std::vector<std::string>& args)
{
    // Any position counts, also after the operand.
    for (const auto& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

}  // namespace cli
