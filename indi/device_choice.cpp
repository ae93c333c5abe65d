/*
 * Wraps the library's device listing and opening for the drivers. list_devices asks each of the
 * three interfaces in turn, and open_device matches the client's choice against that list before
 * opening. Library errors become readable text, and DeviceChoice keeps the one-text property whose
 * value reaches open_device through wanted().
 */
#include "indi/device_choice.h"

#include <cstring>

#include <libindi/indidevapi.h>
#include <libindi/indidriver.h>
#include <libzeb_ext.h>

namespace zeb_indi {

Library::Library() { ZEBLibAttach(); }
Library::~Library() { ZEBLibDetach(); }

std::vector<Listed> list_devices(uint32_t type)
{
    std::vector<Listed> found;
    // Each interface is asked on its own, with its bit or-ed into the type; one whose listing
    // fails or gives no list is skipped, so the result may be empty.
    for (uint32_t iface : {ZEB_IFACE_USB, ZEB_IFACE_SERIAL, ZEB_IFACE_PARALLEL}) {
        char** list = nullptr;
        if (ZEBList(iface | type, &list) != ZEB_OK || !list)
            continue;
        for (char** entry = list; *entry; ++entry) {
            const std::string text = *entry;
            // "zebcam0;ZC-3200" gives name zebcam0 and model ZC-3200; an entry without a semicolon
            // keeps its whole text as the name, with an empty model.
            const auto split = text.find(';');
            found.push_back({iface | type, text.substr(0, split),
                             split == std::string::npos ? "" : text.substr(split + 1)});
        }
        // The strings are copied into `found` above, so the library's list can be freed here.
        ZEBFreeList(list);
    }
    return found;
}

std::string describe(const std::vector<Listed>& devices)
{
    std::string text;
    for (const auto& d : devices)
        text += (text.empty() ? "" : ", ") + d.name + (d.model.empty() ? "" : " (" + d.model + ")");
    return text.empty() ? "none" : text;
}

namespace {

// A serial port is listed as \\?\COM1; people write COM1.
bool names(const Listed& d, const std::string& wanted)
{
    if (d.name == wanted)
        return true;
    const std::string prefix = "\\\\?\\";
    // The prefix must stand at the very start (rfind from position 0), and what follows it must
    // equal `wanted` exactly.
    return d.name.rfind(prefix, 0) == 0 && d.name.substr(prefix.size()) == wanted;
}

}  // namespace

Opened open_device(uint32_t type, const std::string& wanted)
{
    Opened o;
    const auto devices = list_devices(type);
    // This domain and `wanted` as given are used only when no listed device matches.
    zeb_domain domain = ZEB_IFACE_USB | type;  // a serial number is looked for on USB
    o.name = wanted;
    for (const auto& d : devices) {
        // An empty `wanted` takes the first device listed; otherwise the first listed device whose
        // name matches wins.
        if (wanted.empty() || names(d, wanted)) {
            domain = d.domain;
            o.name = d.name;
            break;
        }
    }
    // The name can be empty here only when `wanted` was empty and nothing was listed.
    if (o.name.empty()) {
        o.error = ZEB_ERR_NO_DEVICE;
        o.problem = "no device found";
        return o;
    }
    o.error = ZEBOpen(&o.handle, o.name.c_str(), domain);
    if (o.error != ZEB_OK) {
        // A failed open leaves the handle at -1, whatever the call wrote into it.
        o.handle = -1;
        o.problem = "could not open " + o.name + ": " + error_text(o.error) +
                    "; devices found: " + describe(devices);
    }
    return o;
}

std::string error_text(int error)
{
    char text[ZEB_EXT_ERROR_TEXT_SIZE] = "";
    ZEBGetErrorText(error, text, sizeof text);
    return std::to_string(error) + " (" + text + ")";
}

void DeviceChoice::fill(const char* device_name, const char* label, const char* group)
{
    IUFillText(&text_[0], "NAME", "Name or serial", "");
    IUFillTextVector(&property_, text_, 1, device_name, "ZEB_DEVICE", label, group, IP_RW, 60,
                     IPS_IDLE);
}

bool DeviceChoice::take(const char* dev, const char* device_name, const char* name, char* texts[],
                        char* names[], int n)
{
    // A null device, another device, or another property is left for the caller's other handlers.
    if (!dev || std::strcmp(dev, device_name) || std::strcmp(name, property_.name))
        return false;
    IUUpdateText(&property_, texts, names, n);
    property_.s = IPS_OK;
    IDSetText(&property_, nullptr);
    return true;
}

}  // namespace zeb_indi
