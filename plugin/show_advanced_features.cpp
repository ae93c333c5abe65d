// Slot 27: the "Advanced Features" dialog over the host's window, and what
// its OK stores.
#include "platform/platform.h"
#include "plugin/ccd_plug.h"
#include "plugin/guard.h"
#include "plugin/plugin_ui.h"

namespace {
const char kRestartMessage[] =
    "Debugging will be enabled the next time you run Tarvex.\n"
    "You will need to restart Tarvex/CCD for this setting to take effect.\n"
    "Be sure to disable this feature when done.";
}

void CCCDPlug::ShowAdvancedFeatures(void* parent_window, HostWord, const HostText* text)
{
    Guarded([&] {
        // The host's text goes to the debugger output before the dialog opens.
        if (text && text->text)
            zp::debugger_output(text->text);

        // Most fields come from the object's members, but the camera mode, debug path and debug
        // flag come from the stored settings.
        CAdvancedSettingsDialog dialog;
        dialog.camera = camera_;
        dialog.shutter_state = shutter_state_;
        dialog.trigger_mode = trigger_mode_;
        dialog.rbi_exposure = rbi_exposure_;
        dialog.rbi_flushes = rbi_flushes_;
        dialog.overscan_enable = overscan_enable_;
        dialog.overscan_width = overscan_width_;
        dialog.overscan_height = overscan_height_;
        // The list stops at PLUGIN_MAX_MODES or at the first entry whose mode is -1.
        for (int i = 0; i < PLUGIN_MAX_MODES && modes_[i].mode != -1; ++i)
            dialog.camera_modes.push_back(modes_[i].name);
        dialog.camera_mode = GetRegistryString("CameraMode", "NULL");
        dialog.debug_path = GetRegistryString("Debug Path", "");
        dialog.debug = GetRegistryInt("Debug", 0);

        // Cancel drops everything, a shutter toggled meanwhile included.
        if (!PlugInUi().RunAdvancedDialog(dialog, parent_window))
            return;

        // Values are stored as the dialog left them; the clamping and zeroing rules apply only
        // when LoadSettings reads them back.
        PutRegistryInt("RBIExposure", dialog.rbi_exposure);
        PutRegistryInt("RBIFlushes", dialog.rbi_flushes);
        PutRegistryInt("OverscanEnable", dialog.overscan_enable);
        PutRegistryInt("OverscanWidth", dialog.overscan_width);
        PutRegistryInt("OverscanHeight", dialog.overscan_height);
        PutRegistryString("CameraMode", dialog.camera_mode.c_str());
        // Every OK with the box ticked says it again: the setting takes
        // effect only in the next plug-in object.
        if (dialog.debug == 1) {
            PlugInUi().InformationBox(parent_window, kRestartMessage);
            PutRegistryInt("Debug", 1);
        } else {
            // Any debug value other than 1 is stored as 0.
            PutRegistryInt("Debug", 0);
        }
        PutRegistryString("Debug Path", dialog.debug_path.c_str());

        // Trigger and shutter are kept only in the members and are never stored. LoadSettings then
        // re-reads the stored values and applies the camera mode through SetCameraMode.
        trigger_mode_ = dialog.trigger_mode;
        shutter_state_ = dialog.shutter_state;
        LoadSettings();
    });
}
