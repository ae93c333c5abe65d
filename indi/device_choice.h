// What the three INDI drivers share: the library held for the life of the
// driver, opening a device by name or serial number, error texts, and the
// property that names the device to open.
// Everything here uses the public API only (and INDI's own API for the
// property).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libindi/indiapi.h>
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

// The "ZEB_DEVICE" text property of each driver: the name or serial number
// of the device to open, remembered in INDI's configuration.
class DeviceChoice {
public:
    // Fills the property for the driver `device_name`; `label` is what the
    // client shows ("Camera").
    void fill(const char* device_name, const char* label, const char* group);
    // Takes a client's new text when it is meant for this property (then
    // true: the driver saves its configuration); otherwise false.
    bool take(const char* dev, const char* device_name, const char* name, char* texts[],
              char* names[], int n);
    // What the client chose: empty for the first device listed.
    std::string wanted() const { return text_[0].text ? text_[0].text : ""; }
    ITextVectorProperty* property() { return &property_; }

private:
    IText text_[1]{};
    ITextVectorProperty property_{};
};

}  // namespace zeb_indi
