// How USB devices are named and recognised on Linux (see docs/linux.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {

struct usb_name {
    bool by_address;     // an enumeration path: bus and address
    const char* family;  // a family name ("zebcam" ...) and its number
    int number;
    unsigned bus, address;
};

// "\\.\zebcam3" or "\\?\usb#vid_c0ec&pid_000a#001.004#{...}"; false otherwise.
bool parse_usb_name(const char* path, usb_name* out);
bool family_has_product(const char* family, uint16_t product_id);
void format_usb_path(char* out, size_t size, uint16_t vendor, uint16_t product, unsigned bus,
                     unsigned address);
// The maker's vendor ids: machine-wide setting "usb_vendor_ids", default 0xc0ec.
std::vector<uint16_t> usb_vendor_ids();

}  // namespace zp
