/*
 * Translates between device names and USB devices. parse_usb_name accepts either a family name
 * with a number or an enumeration path, and format_usb_path writes that path. family_has_product
 * looks up a product id's family, and usb_vendor_ids reads the vendor list from the machine
 * settings. The backend uses these calls to pick the device an open name refers to and to label
 * enumerated devices.
 */
#include "platform/posix/usb_naming.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "libzeb/contract/kernel_driver.h"
#include "libzeb/contract/products.h"
#include "libzeb/contract/settings_keys.h"
#include "platform/platform.h"

namespace zp {

bool family_has_product(const char* family, uint16_t product_id)
{
    const zeb_usb_product* p = zeb_find_usb_product(product_id);
    return p && strcasecmp(p->family_name, family) == 0;
}

bool parse_usb_name(const char* path, usb_name* out)
{
    if (std::strncmp(path, "\\\\.\\", 4) == 0) {
        const char* name = path + 4;
        // The first family whose name starts the text, ignoring case, decides the result. The rest
        // must be a decimal number from 0 to 255 with nothing after it: "zebcam3" gives 3, while
        // "zebcam" or "zebcam3x" fails.
        for (const zeb_usb_product& f : zeb_usb_products) {
            size_t n = std::strlen(f.family_name);
            if (strncasecmp(name, f.family_name, n) != 0)
                continue;
            const char* digits = name + n;
            char* end = nullptr;
            long number = std::strtol(digits, &end, 10);
            if (end == digits || *end || number < 0 || number > 255)
                return false;
            *out = {false, f.family_name, int(number), 0, 0};
            return true;
        }
        return false;
    }
    unsigned vendor = 0, product = 0, bus = 0, address = 0;
    char tail[64] = {};
    // All five fields must be read, and the tail must equal the interface class ignoring case; %4x
    // and %3u read at most four hex and three decimal digits.
    if (std::sscanf(path, "\\\\?\\usb#vid_%4x&pid_%4x#%3u.%3u#%63s", &vendor, &product, &bus,
                    &address, tail) == 5 &&
        strcasecmp(tail, zeb_usb_interface_class) == 0) {
        *out = {true, nullptr, 0, bus, address};
        return true;
    }
    return false;
}

void format_usb_path(char* out, size_t size, uint16_t vendor, uint16_t product, unsigned bus,
                     unsigned address)
{
    std::snprintf(out, size, "\\\\?\\usb#vid_%04x&pid_%04x#%03u.%03u#%s", vendor, product, bus,
                  address, zeb_usb_interface_class);
}

std::vector<uint16_t> usb_vendor_ids()
{
    // This default text is used when the key is missing or the value cannot be read.
    char text[256] = "0xc0ec";
    SettingsKey key;
    if (key.open(settings_root::machine, ZEB_MACHINE_SETTINGS_KEY, false))
        key.read_text("usb_vendor_ids", text, sizeof text);
    std::vector<uint16_t> ids;
    // strtoul with base 0 reads decimal, 0x hex or leading-zero octal, and any character that
    // cannot start a number is skipped one at a time. Values above 0xFFFF are dropped, so "0x1234,
    // 99" gives 0x1234 and 99.
    for (char* p = text; *p;) {
        char* end = nullptr;
        unsigned long v = std::strtoul(p, &end, 0);
        if (end == p) {
            ++p;
            continue;
        }
        if (v <= 0xFFFF)
            ids.push_back(uint16_t(v));
        p = end;
    }
    return ids;
}

}  // namespace zp
