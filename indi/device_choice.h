// What the three INDI drivers share: the library held for the life of the
// driver, opening a device by name or serial number, and error texts.
// Everything here uses the public API only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libzeb.h>

namespace zeb_indi {

// The library, attached while the driver runs.
class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct Listed {
    zeb_domain domain;
    std::string name;   // "zebcam0", "\\?\COM1"
    std::string model;  // what the list says beside it
};

// Every device of `type` (ZEB_TYPE_CAMERA ...) on USB, serial and parallel
// ports.
std::vector<Listed> list_devices(uint32_t type);

// "zebcam0 (ZC-3200), zebpro0 (ZP-1600)", or "none".
std::string describe(const std::vector<Listed>& devices);

struct Opened {
    zeb_handle handle = -1;
    int error = 0;        // 0, or why nothing was opened
    std::string name;     // the listed name it was found under, or `wanted`
    std::string problem;  // for people: what went wrong, and what there is
};

// Opens the device of `type` that `wanted` names: a listed name (zebcam0,
// COM1 for \\?\COM1), or a USB serial number; an empty `wanted` takes the
// first device listed.
Opened open_device(uint32_t type, const std::string& wanted);

// "-19 (no such device)".
std::string error_text(int error);

}  // namespace zeb_indi
