// The plug-in's settings: text values in the current user's key, and what
// the object makes of them.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "plugin/ccd_plug.h"
#include "plugin/trace.h"

namespace {

bool OpenKey(zp::SettingsKey& key)
{
    // Each read and write below opens the key afresh through this helper, and none of them keeps
    // the key open between calls.
    return key.open(zp::settings_root::user, kPlugInSettingsKey, true);
}

// Pins value into low..high, so Clamp(70000, 0, 60000) gives 60000 and Clamp(-5, 0, 16) gives 0.
int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

std::string CCCDPlug::GetRegistryString(const char* name, const char* fallback)
{
    zp::SettingsKey key;
    // The buffer is zero-filled and holds at most 256 bytes; the fallback is returned whenever the
    // key cannot be opened or the read fails.
    char value[256] = {};
    if (OpenKey(key) && key.read_text(name, value, sizeof value))
        return value;
    return fallback;
}

int CCCDPlug::GetRegistryInt(const char* name, int fallback)
{
    char text[32];
    // The fallback is turned into text so that a missing value and a stored one take the same
    // parse: a missing "RBIExposure" comes back as "5000" and parses to 5000. Stored text that is
    // not a number gives 0 from strtol, not the fallback.
    std::snprintf(text, sizeof text, "%ld", long(fallback));
    long value = std::strtol(GetRegistryString(name, text).c_str(), nullptr, 10);
    // Narrows long to int; where long is 64 bits, a stored "3000000000" becomes INT_MAX.
    return int(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// The result of the store itself is not looked at: 1 once the key is open.
int CCCDPlug::PutRegistryString(const char* name, const char* text)
{
    CFuncTrace trace("CCCDPlug::PutRegistryString");
    zp::SettingsKey key;
    if (!OpenKey(key))
        return 0;
    key.write_text(name, text);
    return 1;
}

int CCCDPlug::PutRegistryInt(const char* name, long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return PutRegistryString(name, text);
}

void CCCDPlug::LoadSettings()
{
    rbi_exposure_ = GetRegistryInt("RBIExposure", 5000);
    rbi_flushes_ = GetRegistryInt("RBIFlushes", 5);
    overscan_enable_ = GetRegistryInt("OverscanEnable", 0);
    overscan_width_ = GetRegistryInt("OverscanWidth", 0);
    overscan_height_ = GetRegistryInt("OverscanHeight", 0);
    camera_mode_setting_ = GetRegistryString("CameraMode", "BadMode");

    // A negative size becomes 0, and with both sizes 0 overscan is switched off whatever was
    // stored: OverscanEnable 1, width -3 and height 0 end as enable 0.
    if (overscan_width_ < 0)
        overscan_width_ = 0;
    if (overscan_height_ < 0)
        overscan_height_ = 0;
    if (overscan_width_ == 0 && overscan_height_ == 0)
        overscan_enable_ = 0;
    rbi_exposure_ = Clamp(rbi_exposure_, 0, 60000);
    rbi_flushes_ = Clamp(rbi_flushes_, 0, 16);

    // Index 0 is used when the stored name, such as the default "BadMode", matches none of the
    // first mode_count_ entries; the first exact, case-sensitive match wins.
    int index = 0;
    for (int i = 0; i < mode_count_; ++i) {
        if (camera_mode_setting_ == modes_[i].name) {
            index = i;
            break;
        }
    }
    SetCameraMode(index);
}

// Switching between a mode and its flood twin touches neither the camera nor
// the stored "CameraMode".
int CCCDPlug::SetCameraMode(int index)
{
    // An out-of-range index returns 0 before anything is traced or changed.
    if (index < 0 || index >= mode_count_)
        return 0;
    CFuncTrace trace("CCCDPlug::SetCameraMode");
    trace.Print("Current/Desired mode: %d/%d", current_mode_, index);
    if (index == current_mode_)
        return 0;
    const CameraModeEntry& entry = modes_[index];
    int changed = 0;
    int32_t device_mode = 0;
    // If the camera's mode cannot be read, nothing is set or stored, yet flood and current_mode_
    // still move to the new index; 1 comes back only when the device held another mode.
    if (ZEBGetCameraMode(camera_, &device_mode) == 0) {
        trace.Print("Current camera mode: %d", device_mode);
        if (device_mode != entry.mode) {
            trace.Print("Setting camera mode to: %d", entry.mode);
            ZEBSetCameraMode(camera_, entry.mode);
            PutRegistryString("CameraMode", entry.name);
            changed = 1;
        }
    }
    // With an RBI exposure of 0, flood_active_ keeps its earlier value.
    if (rbi_exposure_ != 0)
        flood_active_ = entry.flood;
    current_mode_ = index;
    return changed;
}

CCCDPlug::Settings CCCDPlug::CurrentSettings() const
{
    return Settings{rbi_exposure_,    rbi_flushes_,  overscan_enable_, overscan_width_,
                    overscan_height_, trigger_mode_, shutter_state_,   camera_mode_setting_};
}
