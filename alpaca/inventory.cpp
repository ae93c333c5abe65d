/*
 * Names each Kind for paths, for configuration and for the library, and finds the devices of a
 * kind. list_devices collects the "name;model" entries of each interface, then opens each USB
 * device briefly for its serial, and for its model if the listing gave none. It then builds each
 * key and derives unique_id from it. open_device opens by listed name and turns to a fresh listing
 * only when a remembered serial no longer matches.
 */
#include "alpaca/inventory.h"

#include <cstdio>

#include <nettle/sha1.h>

namespace alpaca {

const char* path_name(Kind kind)
{
    switch (kind) {
    case Kind::filter_wheel:
        return "filterwheel";
    case Kind::focuser:
        return "focuser";
    // Anything else is a camera.
    default:
        return "camera";
    }
}

const char* type_name(Kind kind)
{
    switch (kind) {
    case Kind::filter_wheel:
        return "FilterWheel";
    case Kind::focuser:
        return "Focuser";
    default:
        return "Camera";
    }
}

uint32_t library_type(Kind kind)
{
    switch (kind) {
    case Kind::filter_wheel:
        return ZEB_TYPE_FILTERWHEEL;
    case Kind::focuser:
        return ZEB_TYPE_FOCUSER;
    default:
        return ZEB_TYPE_CAMERA;
    }
}

std::string Identity::short_name() const
{
    const std::string prefix = "\\\\?\\";
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

// Hashes the namespace bytes followed by the text with SHA-1, keeps the first 16 of its 20 bytes,
// and sets the version and variant bits, so the same text always gives the same id. The 36
// characters and the terminator fill out exactly.
std::string name_based_uuid(const std::string& text)
{
    // The namespace of zeb-alpaca's device ids (a fixed random UUID).
    static const uint8_t space[16] = {0x6b, 0x2f, 0x41, 0x0e, 0x93, 0x57, 0x4c, 0x1d,
                                      0xa8, 0x62, 0x0f, 0x3b, 0xd4, 0x71, 0x95, 0xc6};
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, sizeof space, space);
    sha1_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, sizeof digest, digest);
    digest[6] = uint8_t((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = uint8_t((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", digest[0],
                  digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7],
                  digest[8], digest[9], digest[10], digest[11], digest[12], digest[13], digest[14],
                  digest[15]);
    return out;
}

namespace {

std::string serial_of(zeb_handle handle)
{
    // A serial that cannot be read comes back empty.
    char text[128] = "";
    return ZEBGetSerialString(handle, text, sizeof text) == 0 ? text : "";
}

}  // namespace

// An open error is returned as it is. With no remembered serial, or when the serial read back
// matches, the handle stays open. Otherwise the device is closed, the devices are listed again,
// and the first entry with that serial is opened; if there is none, the handle is left at -1 and
// ZEB_ERR_NO_DEVICE is returned.
int open_device(const Identity& device, zeb_handle* handle)
{
    int error = ZEBOpen(handle, device.name.c_str(), device.domain);
    if (error || device.serial.empty() || serial_of(*handle) == device.serial)
        return error;
    ZEBClose(*handle);
    *handle = -1;
    for (const Identity& now : list_devices(device.kind))
        if (now.serial == device.serial)
            return ZEBOpen(handle, now.name.c_str(), now.domain);
    return ZEB_ERR_NO_DEVICE;
}

std::vector<Identity> list_devices(Kind kind)
{
    std::vector<Identity> found;
    // A failed or empty listing on one interface skips only that interface.
    for (uint32_t iface : {ZEB_IFACE_USB, ZEB_IFACE_SERIAL, ZEB_IFACE_PARALLEL}) {
        char** list = nullptr;
        const zeb_domain domain = iface | library_type(kind);
        if (ZEBList(domain, &list) != 0 || !list)
            continue;
        for (char** entry = list; *entry; ++entry) {
            const std::string text = *entry;
            // An entry without ';' is all name, with no model.
            const auto split = text.find(';');
            Identity d;
            d.kind = kind;
            d.domain = domain;
            d.name = text.substr(0, split);
            d.model = split == std::string::npos ? "" : text.substr(split + 1);
            found.push_back(d);
        }
        ZEBFreeList(list);
    }
    // A USB device that cannot be opened keeps an empty serial and, like a port, is keyed by its
    // short name, as in "focuser/serial:COM1". Any interface other than USB and parallel counts as
    // serial.
    for (Identity& d : found) {
        const uint32_t iface = d.domain & ZEB_IFACE_MASK;
        if (iface == ZEB_IFACE_USB) {
            zeb_handle handle = -1;
            if (ZEBOpen(&handle, d.name.c_str(), d.domain) == 0) {
                char text[128] = "";
                d.serial = serial_of(handle);
                if (d.model.empty() && ZEBGetModel(handle, text, sizeof text) == 0)
                    d.model = text;
                ZEBClose(handle);
            }
        }
        const char* bus = iface == ZEB_IFACE_USB        ? "usb:"
                          : iface == ZEB_IFACE_PARALLEL ? "parallel:"
                                                        : "serial:";
        d.key = std::string(path_name(kind)) + "/" + bus +
                (d.serial.empty() ? d.short_name() : d.serial);
        d.unique_id = name_based_uuid(d.key);
    }
    return found;
}

}  // namespace alpaca
