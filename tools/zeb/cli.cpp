#include "tools/zeb/cli.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace cli {
namespace {

struct NamedDomain {
    const char* name;
    zeb_domain domain;
};

const NamedDomain named_domains[] = {
    {"usb-camera", 0x0102},         {"parallel-camera", 0x0101}, {"usb-wheel", 0x0202},
    {"serial-wheel", 0x0203},       {"usb-focuser", 0x0302},     {"serial-focuser", 0x0303},
    {"usb-camera-by-port", 0x8102},
};

}  // namespace

const char domain_help[] =
    "Domains: usb-camera (0x0102), parallel-camera (0x0101), usb-wheel (0x0202),\n"
    "serial-wheel (0x0203), usb-focuser (0x0302), serial-focuser (0x0303),\n"
    "usb-camera-by-port (0x8102), or any domain number.\n";

std::string describe_error(int error)
{
    char meaning[ZEB_EXT_ERROR_TEXT_SIZE];
    if (ZEBGetErrorText(error, meaning, sizeof meaning) != 0)
        return std::to_string(error);
    return std::to_string(error) + " (" + meaning + ")";
}

zeb_domain camera_domain_for(const std::string& name)
{
    static const char prefix[] = "ccdpar";
    bool parallel = name.size() > sizeof prefix - 1;
    for (size_t i = 0; parallel && i < sizeof prefix - 1; ++i)
        parallel = std::tolower(static_cast<unsigned char>(name[i])) == prefix[i];
    return ZEB_TYPE_CAMERA | (parallel ? ZEB_IFACE_PARALLEL : ZEB_IFACE_USB);
}

bool parse_domain(const std::string& text, zeb_domain* domain)
{
    for (const auto& d : named_domains)
        if (text == d.name) {
            *domain = d.domain;
            return true;
        }
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end || value > 0xFFFF)
        return false;
    *domain = zeb_domain(value);
    return true;
}

std::string domain_name(zeb_domain domain)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", unsigned(domain));
    return text;
}

OpenDevice::OpenDevice(const std::string& name, zeb_domain domain)
{
    error_ = ZEBOpen(&handle_, name.c_str(), domain);
    open_ = error_ == 0;
}

OpenDevice::~OpenDevice()
{
    if (open_)
        ZEBClose(handle_);
}

std::string open_failure(const std::string& name, zeb_domain domain, int error)
{
    return "cannot open " + name + " in domain " + domain_name(domain) + ": " +
           describe_error(error);
}

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "zeb: %s\n", message.c_str());
    return status;
}

bool wants_help(const std::vector<std::string>& args)
{
    for (const auto& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

}  // namespace cli
