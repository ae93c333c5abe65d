// Device names as a user types them: the lock's name made from one, the
// serial device file a port name stands for on Linux and whether it may be
// opened, a USB kernel name or interface path taken apart, and the domains
// the zeb tool guesses from a name.  Beyond what the sanitizers see: a
// lock's name is the prefix and the name's letters and digits, upper-cased,
// terminated inside its buffer; a serial port's file is under /dev; a USB
// device number is 0 to 255; a guessed domain is of the type asked for.
#include <cctype>
#include <cstring>
#include <string>

#include "fuzz/support/conversation.h"
#include "libzeb/core/mutex_name.h"
#include "platform/posix/serial_naming.h"
#include "platform/posix/usb_naming.h"
#include "tools/zeb/cli.h"

namespace {

void check_mutex_name(const std::string& name)
{
    if (name.size() > ZEB_MAX_DEVICE_NAME)
        return;  // the connection refuses longer names before making one
    char out[ZEB_MUTEX_NAME_SIZE];
    zeb_mutex_name(out, name.c_str());
    std::string expected;
    for (const char* c = ZEB_MUTEX_PREFIX; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            expected += char(std::toupper(static_cast<unsigned char>(*c)));
    for (char c : name) {
        if (c == '\0')
            break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            expected += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (strnlen(out, sizeof out) == sizeof out || expected != out)
        fuzz::fail("the lock's name of \"%s\" is \"%.*s\"", name.c_str(), int(sizeof out), out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    check_mutex_name(name);

    const std::string file = zp::serial_device_file(name.c_str());
    if (!file.empty() && file.rfind("/dev/", 0) != 0)
        fuzz::fail("serial port \"%s\" is the file \"%s\"", name.c_str(), file.c_str());
    zp::serial_file_allowed(name);

    zp::usb_name usb{};
    if (zp::parse_usb_name(name.c_str(), &usb) && !usb.by_address &&
        (!usb.family || usb.number < 0 || usb.number > 255))
        fuzz::fail("USB name \"%s\" is device %d of a family", name.c_str(), usb.number);

    for (uint32_t type : {ZEB_TYPE_CAMERA, ZEB_TYPE_FILTERWHEEL, ZEB_TYPE_FOCUSER}) {
        const zeb_domain domain = cli::domain_for(name, type);
        if ((domain & ZEB_TYPE_MASK) != type || domain > 0xFFFF)
            fuzz::fail("\"%s\" as a device of type 0x%04x is guessed in domain 0x%x", name.c_str(),
                       unsigned(type), unsigned(domain));
    }
    for (zeb_domain domain : cli::likely_domains(name))
        if (domain > 0xFFFF || (domain & ZEB_IFACE_MASK) == 0)
            fuzz::fail("\"%s\" is looked for in domain 0x%x", name.c_str(), unsigned(domain));
    return 0;
}
