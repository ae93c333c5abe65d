#include "usb_naming.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "../platform.h"

namespace zp {
namespace {

struct Family {
    const char* name;
    uint16_t first, last;   // product id range
    uint16_t also;          // one more product id, 0 for none
};

// Each product id belongs to one family only, so a device is listed once.
const Family families[] = {
    {"zebcam", 0x100, 0x10F, 10},  // product-10 cameras
    {"zebpro", 2, 2, 0},           // product-2 cameras
    {"zebfil", 7, 7, 0},           // filter wheels
    {"zebfoc", 6, 6, 0},           // focusers
};

const char interface_class[] = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

}  // namespace

bool family_has_product(const char* family, uint16_t product_id)
{
    for (const Family& f : families)
        if (strcasecmp(f.name, family) == 0)
            return (product_id >= f.first && product_id <= f.last) ||
                   (f.also && product_id == f.also);
    return false;
}

bool parse_usb_name(const char* path, usb_name* out)
{
    if (std::strncmp(path, "\\\\.\\", 4) == 0) {
        const char* name = path + 4;
        for (const Family& f : families) {
            size_t n = std::strlen(f.name);
            if (strncasecmp(name, f.name, n) != 0)
                continue;
            const char* digits = name + n;
            char* end = nullptr;
            long number = std::strtol(digits, &end, 10);
            if (end == digits || *end || number < 0 || number > 255)
                return false;
            *out = {false, f.name, int(number), 0, 0};
            return true;
        }
        return false;
    }
    unsigned vendor = 0, product = 0, bus = 0, address = 0;
    char tail[64] = {};
    if (std::sscanf(path, "\\\\?\\usb#vid_%4x&pid_%4x#%3u.%3u#%63s", &vendor, &product, &bus,
                    &address, tail) == 5 &&
        strcasecmp(tail, interface_class) == 0) {
        *out = {true, nullptr, 0, bus, address};
        return true;
    }
    return false;
}

void format_usb_path(char* out, size_t size, uint16_t vendor, uint16_t product, unsigned bus,
                     unsigned address)
{
    std::snprintf(out, size, "\\\\?\\usb#vid_%04x&pid_%04x#%03u.%03u#%s", vendor, product, bus,
                  address, interface_class);
}

std::vector<uint16_t> usb_vendor_ids()
{
    char text[256] = "0xc0ec";
    SettingsKey key;
    if (key.open(settings_root::machine, "SOFTWARE\\Corvane Instrumentation\\libzeb", false))
        key.read_text("usb_vendor_ids", text, sizeof text);
    std::vector<uint16_t> ids;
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
