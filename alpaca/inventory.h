// The devices the library lists, and what identifies each one: its USB
// serial number, or the port it is on.  Each gets an Alpaca unique id made
// from that identity alone, so it is the same at every start of the server
// and on every machine the device is plugged into.
#pragma once

#include <string>
#include <vector>

#include <libzeb.h>

namespace alpaca {

enum class Kind { camera, filter_wheel, focuser };

// "camera", "filterwheel", "focuser": the device type in Alpaca's paths.
const char* path_name(Kind kind);
// "Camera", "FilterWheel", "Focuser": in the configured devices list.
const char* type_name(Kind kind);
// ZEB_TYPE_CAMERA ...
uint32_t library_type(Kind kind);

struct Identity {
    Kind kind = Kind::camera;
    zeb_domain domain = 0;
    std::string name;    // as listed: "zebcam0", "\\?\COM1", "ccdpar0"
    std::string model;   // "ZC-3200"
    std::string serial;  // the USB serial number ("ZC10-0001"); empty for ports
    // What identifies the device: "usb:ZC10-0001", "serial:COM1", "parallel:ccdpar0".
    std::string key;
    // A name-based UUID from the key (SHA-1, version 5).
    std::string unique_id;

    // "zebcam0", "COM1": the listed name as people write it.
    std::string short_name() const;
};

// Every device of the kind on USB, serial and parallel ports, each opened
// for a moment to read its serial number.
std::vector<Identity> list_devices(Kind kind);

// Opens the device by the name it is listed under, as other programs do:
// the device lock is the name's, so it is shared with them.  A USB device
// listed under another name since (plugged elsewhere, another one plugged
// in) is found again by its serial number.  0 or the library's error.
int open_device(const Identity& device, zeb_handle* handle);

// The UUID (version 5, in a namespace of this server's own) of a text.
std::string name_based_uuid(const std::string& text);

}  // namespace alpaca
