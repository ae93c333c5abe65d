// CCCDPlug: the camera object the host drives through its table.
//
// Table: slots 0 to 19 (the host's base), 20 to 46 (the extension block; 21,
// 27 and 44 overridden here) and slot 47, this class's deleting destructor:
// one entry taking the flags word (bit 0: release the memory), as the host's
// compiler makes it.  A C++ virtual destructor would take two entries under
// g++, so the destructor stays out of the table and slot 47 is an ordinary
// virtual member that calls it.
//
// The object's life: the constructor scans for cameras and filter wheels
// (ccd_plug.cpp), OpenCamera connects one with its mode table, StartExposure
// hands each exposure to a worker thread (exposure.cpp, grab_frame.h), and
// the host follows it with GetCameraState and TransferImage
// (transfer_state.cpp); cooling, the array geometry and the guide relays are
// in cooling_relays.cpp, the settings in settings.cpp.
#pragma once

#include <libzeb.h>

#include <cstdint>
#include <string>

#include "plugin/advanced_plugin.h"
#include "plugin/grab_frame.h"

// The plug-in's key among the current user's settings (the registry on
// Windows; on Linux a file under the user's configuration directory).
inline constexpr char kPlugInSettingsKey[] = "Software\\Corvane Instrumentation\\CCDPlugZEB";

// One found device (camera or filter wheel).
struct DeviceEntry {
    zeb_domain domain;
    char display_name[255];
    char device_name[255];  // at most 14 characters used
    uint8_t used;
};

// One entry of the camera mode table.
struct CameraModeEntry {
    char name[64];
    int mode;   // the camera's own mode index; -1 in an empty entry
    int flood;  // 1: this entry runs the RBI preflood before each exposure
};

constexpr int PLUGIN_MAX_MODES = 32;
constexpr int PLUGIN_MAX_DEVICES = 16;

class CCCDPlug final : public CAdvancedPlugIn {
public:
    CCCDPlug();

    // ---- slots 0 to 19 ----
    void GetParameters(PlugInParameters* parameters, int16_t* out1, int16_t* out2,
                       int16_t* out3) override;
    int OpenCamera(int32_t ignored, int* choice) override;
    void CloseCamera() override;
    void GetArraySize(int* width, int* height) override;
    void GetImageSize(int* x_start, int* y_start, int* num_x, int* num_y) override;
    int GetPixelSize(double* width, double* height, int16_t binned) override;
    uint16_t* GetImageBuffer() override;
    int StartExposure(int exposure, int x_start, int y_start, int num_x, int num_y, int bin_x,
                      int bin_y, int16_t light, int16_t fast_readout,
                      int16_t hold_shutter_open) override;
    void AbortExposure() override;
    int TransferImage(int16_t* done, int* percent) override;
    int16_t SetTemperature(int16_t cooler_on, int16_t warm, double set_point) override;
    int GetTemperature(int* cooler_on, double* ccd_temperature, double* second_temperature,
                       int16_t* cooler_power) override;
    void GetCameraStats(int* width, int* height, int* x, int* y, int16_t* out1, int16_t* out2,
                        int16_t* out3, int16_t* out4, int16_t* out5) override;
    void GetCameraState(int* state, int16_t* light) override;
    int ActivateRelay(int first, int second) override;
    int16_t IsRelayDone() override;
    int OpenFilterWheel(int* choice) override;
    int CloseFilterWheel() override;
    int SetFilterPosition(int slot) override;
    int GetFilterWheelStatus() override;

    // ---- the extension block ----
    int GetExtensionFlags() override;  // 21
    void ShowAdvancedFeatures(void* parent_window, HostWord ignored,
                              const HostText* text) override;  // 27
    void GetReadoutModes(char* buffer, int size) override;     // 44

    // ---- slot 47 ----
    // Runs the destructor, then releases the memory when bit 0 of `flags` is
    // set.  Returns the object's address.
    virtual void* DeletingDestructor(unsigned int flags);

    // ---- settings (the current user's key) ----
    // The value's text; `fallback` when the key cannot be opened, the value
    // is missing or holds more than 255 bytes.
    static std::string GetRegistryString(const char* name, const char* fallback);
    // The signed decimal number at the start of the text ("12abc": 12,
    // "abc": 0); `fallback` as above.
    static int GetRegistryInt(const char* name, int fallback);
    // Stores text; 1, or 0 when the key could not be opened.
    static int PutRegistryString(const char* name, const char* text);
    static int PutRegistryInt(const char* name, long value);

    // Fills the free entries of `list` with the devices of one domain: the
    // fixed parallel-port names on the Windows 95 family, COM1 to COM8 for
    // serial wheels (not probed), ZEBList otherwise.
    void Scan(DeviceEntry (&list)[PLUGIN_MAX_DEVICES], zeb_domain domain);

    // Stops the worker of the last exposure: asks it to stop, waits for it
    // at most WorkerStopTimeout() and clears its record.  0, or -1 when it
    // did not end in time (it still runs, asked to stop).
    int ResetWorker();
    // 30 s; tests shorten it.
    uint32_t WorkerStopTimeout() const { return worker_stop_timeout_ms_; }
    void SetWorkerStopTimeout(uint32_t milliseconds) { worker_stop_timeout_ms_ = milliseconds; }
    // The worker's record, for reading (tests).
    const GrabFrameParams& Worker() const { return *worker_; }

    // Reads the RBI, overscan and camera-mode settings, holds them to their
    // limits and selects the stored mode.
    void LoadSettings();
    // Selects entry `index` of the mode table; 1 when the camera's mode was
    // changed on the device.
    int SetCameraMode(int index);

    // What the settings and the dialog left in the object.
    struct Settings {
        int rbi_exposure, rbi_flushes, overscan_enable, overscan_width, overscan_height;
        int trigger_mode, shutter_state;
        std::string camera_mode;
    };
    Settings CurrentSettings() const;
    int CurrentMode() const { return current_mode_; }
    bool ModesRequested() const { return modes_requested_; }

    // The camera mode table (rebuilt by OpenCamera).
    void ClearModes();
    bool AddMode(const char* name, int mode, int flood);
    int ModeCount() const { return mode_count_; }

private:
    ~CCCDPlug();  // through slot 47 only

    CameraModeEntry modes_[PLUGIN_MAX_MODES];
    int mode_count_ = 0;
    int current_mode_ = -1;
    DeviceEntry cameras_[PLUGIN_MAX_DEVICES] = {};
    DeviceEntry wheels_[PLUGIN_MAX_DEVICES] = {};
    zeb_handle camera_ = -1;
    zeb_handle wheel_ = -1;
    int bin_x_ = 1, bin_y_ = 1;
    uint16_t* image_ = nullptr;
    int image_capacity_ = 0;
    int array_width_ = 0, array_height_ = 0;
    int x_start_ = 0, y_start_ = 0, num_x_ = 0, num_y_ = 0;
    uint8_t light_ = 0;
    int origin_x_ = 0, origin_y_ = 0;
    int rows_read_ = 0;
    uint8_t cooler_on_ = 0;
    double pixel_width_ = 9.0, pixel_height_ = 9.0;
    uint8_t camera_open_ = 0;
    uint32_t fast_readout_deadline_ = 0;  // tick count; 0: none
    int trigger_mode_ = 0;
    int shutter_state_ = 0;
    int relay_deadline1_ = 0, relay_deadline2_ = 0;  // clock_ms(); 0: no pulse
    int relay_mask_ = 0;
    int flood_active_ = 0;
    int rbi_exposure_ = 5000, rbi_flushes_ = 5;
    int overscan_enable_ = 0, overscan_width_ = 0, overscan_height_ = 0;
    std::string camera_mode_setting_;
    bool modes_requested_ = false;
    uint8_t is_old_platform_ = 0;
    // Allocated with the object; left to a worker that would not stop when
    // the object goes (it must never find its record freed).
    GrabFrameParams* worker_ = nullptr;
    uint32_t worker_stop_timeout_ms_ = 30000;
};

// The exported entry points, under their C++ names (Linux) or, in the 32-bit
// DLL, under the names the host's compiler gives them (libzeb/exports.txt).
#if defined(_WIN32)
#define PLUGIN_EXPORT
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
// A new object; none when it could not be made.
PLUGIN_EXPORT CTarvexCCDPlugIn* NewPlugIn();
// Destroys an object of NewPlugIn (slot 47 with bit 0 set); none: nothing.
PLUGIN_EXPORT void DeletePlugIn(CTarvexCCDPlugIn* plugin);
// Does nothing.
PLUGIN_EXPORT void Check();
