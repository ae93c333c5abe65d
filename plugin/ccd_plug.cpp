#include "plugin/ccd_plug.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "plugin/guard.h"
#include "plugin/plugin_ui.h"
#include "plugin/trace.h"

namespace {

const char kPlugInName[] = "ZEB-New";
const char kAboutText[] =
    "CCDPlugZEB camera plug-in for Tarvex (1.1.4.0)\n"
    "Copyright (C) 2004-2025 Corvane Instrumentation and Tarvex\n";
const char kDebugPathInvalid[] = "Debug Path Setting is invalid, debugging disabled.";

// What a slot that this version does not serve writes to the trace.
void NotServed(CFuncTrace& trace, const char* operation)
{
    trace.Print("%s: not served by this version of the plug-in", operation);
}

// Copies at most `width` bytes of `text` (zero-padded like strncpy) and
// forces the last of them to 0.
void CopyField(char* field, size_t width, const char* text)
{
    std::strncpy(field, text, width);
    field[width - 1] = '\0';
}

// The choices of one device list: one per used entry, or the single "None".
int WriteChoices(CFuncTrace& trace, const DeviceEntry (&list)[PLUGIN_MAX_DEVICES],
                 ParameterChoice (&choices)[PLUGIN_MAX_CHOICES])
{
    int count = 0;
    for (int i = 0; i < PLUGIN_MAX_DEVICES; ++i) {
        if (!list[i].used)
            continue;
        trace.Print("Copying contents [%d]: %s", i, list[i].display_name);
        CopyField(choices[count].text, 15, list[i].display_name);
        choices[count].id = i;
        ++count;
    }
    if (count == 0) {
        CopyField(choices[0].text, 15, "None");
        choices[0].id = -1;
        count = 1;
    }
    return count;
}

bool ValidChoice(const int* choice, const DeviceEntry (&list)[PLUGIN_MAX_DEVICES])
{
    return choice && *choice >= 0 && *choice < PLUGIN_MAX_DEVICES && list[*choice].used;
}

}  // namespace

// ---- Life cycle ------------------------------------------------------------

CCCDPlug::CCCDPlug()
{
    int debug = GetRegistryInt("Debug", 0);
    std::string debug_path;
    if (debug == 1) {
        debug_path = GetRegistryString("Debug Path", "");
        if (!zp::path_exists(debug_path.c_str()) &&
            !zp::append_to_file(debug_path.c_str(), "", 0)) {
            PlugInUi().InformationBox(nullptr, kDebugPathInvalid);
            debug = 0;
        }
    }
    ZEBLibAttach();
    if (debug == 1) {
        ZEBSetDebugLevel(debug_path.c_str(), ZEB_LOG_ALL);
        StartTrace(debug_path.c_str());
    }
    CFuncTrace trace("CCCDPlug::CCCDPlug");
    ClearModes();
    is_old_platform_ = zp::os_platform_id() == 1;
    NotServed(trace, "Device scan");
}

CCCDPlug::~CCCDPlug()
{
    CFuncTrace trace("CCCDPlug::~CCCDPlug");
    CloseCamera();
    ZEBLibDetach();
}

void* CCCDPlug::DeletingDestructor(unsigned int flags)
{
    this->~CCCDPlug();
    if (flags & 1)
        ::operator delete(this);
    return this;
}

// ---- Slots 0 to 19 -------------------------------------------------------------

void CCCDPlug::GetParameters(PlugInParameters* p, int16_t* out1, int16_t* out2, int16_t* out3)
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::GetParameters");
        *out1 = 1;
        *out2 = 1;
        *out3 = 0;
        p->camera_done = 0;
        p->reserved_286 = 0;
        CopyField(p->name, sizeof p->name, kPlugInName);
        CopyField(p->name_again, sizeof p->name_again, kPlugInName);

        char version[254] = {};
        ZEBGetLibVersion(version, sizeof version);
        // The version is cut when the two do not fit the field.
        const std::string about = std::string(kAboutText) + version;
        const size_t length = std::min(about.size(), sizeof p->about - 1);
        std::memcpy(p->about, about.data(), length);
        p->about[length] = '\0';

        p->camera_group = 1;
        CopyField(p->camera_label, sizeof p->camera_label, "Connect To");
        p->camera_count = WriteChoices(trace, cameras_, p->cameras);
        p->camera_done = 12;
        p->wheel_group = 1;
        CopyField(p->wheel_label, sizeof p->wheel_label, "Select Wheel");
        p->wheel_count = WriteChoices(trace, wheels_, p->wheels);
    });
}

int CCCDPlug::OpenCamera(int32_t, int* choice)
{
    return Guarded(PLUGIN_ERROR, [&] {
        CFuncTrace trace("CCCDPlug::OpenCamera");
        if (!ValidChoice(choice, cameras_))
            return PLUGIN_BAD_ARGUMENT;
        NotServed(trace, "OpenCamera");
        return PLUGIN_DEVICE_ERROR;
    });
}

void CCCDPlug::CloseCamera()
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::CloseCamera");
        if (camera_open_)
            ZEBClose(camera_);
        camera_ = -1;
        camera_open_ = 0;
        std::free(image_);
        image_ = nullptr;
        image_capacity_ = 0;
    });
}

void CCCDPlug::GetArraySize(int* width, int* height)
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::GetArraySize");
        *width = array_width_;
        *height = array_height_;
    });
}

void CCCDPlug::GetImageSize(int* x_start, int* y_start, int* num_x, int* num_y)
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::GetImageSize");
        *x_start = x_start_;
        *y_start = y_start_;
        *num_x = num_x_;
        *num_y = num_y_;
    });
}

int CCCDPlug::GetPixelSize(double* width, double* height, int16_t binned)
{
    *width = pixel_width_ * (binned ? bin_x_ : 1);
    *height = pixel_height_ * (binned ? bin_y_ : 1);
    return 1;
}

uint16_t* CCCDPlug::GetImageBuffer()
{
    return Guarded<uint16_t*>(nullptr, [&] {
        CFuncTrace trace("CCCDPlug::GetImageBuffer");
        return image_;
    });
}

int CCCDPlug::StartExposure(int exposure, int x_start, int y_start, int num_x, int num_y,
                            int bin_x, int bin_y, int16_t light, int16_t fast_readout,
                            int16_t hold_shutter_open)
{
    return Guarded(PLUGIN_ERROR, [&] {
        CFuncTrace trace("CCCDPlug::StartExposure");
        trace.Print("-- Start exposure --");
        trace.Print("         Exposure: %d", exposure);
        trace.Print("           XStart: %d", x_start);
        trace.Print("           YStart: %d", y_start);
        trace.Print("             NumX: %d", num_x);
        trace.Print("             NumY: %d", num_y);
        trace.Print("             BinX: %d", bin_x);
        trace.Print("             BinY: %d", bin_y);
        trace.Print("            Light: %d", light);
        trace.Print("      FastReadout: %d", fast_readout);
        trace.Print("  HoldShutterOpen: %d", hold_shutter_open);
        NotServed(trace, "StartExposure");
        return PLUGIN_ERROR;
    });
}

void CCCDPlug::AbortExposure() {}

int CCCDPlug::TransferImage(int16_t* done, int* percent)
{
    return Guarded(PLUGIN_ERROR, [&] {
        CFuncTrace trace("CCCDPlug::TransferImage");
        NotServed(trace, "TransferImage");
        *percent = 100;
        *done = 1;
        return PLUGIN_ERROR;
    });
}

int16_t CCCDPlug::SetTemperature(int16_t, int16_t, double)
{
    return Guarded<int16_t>(0, [&] {
        CFuncTrace trace("CCCDPlug::SetTemperature");
        NotServed(trace, "SetTemperature");
        return int16_t(0);
    });
}

int CCCDPlug::GetTemperature(int*, double*, double*, int16_t*)
{
    return Guarded(PLUGIN_DEVICE_ERROR, [&] {
        CFuncTrace trace;
        NotServed(trace, "GetTemperature");
        return PLUGIN_DEVICE_ERROR;
    });
}

void CCCDPlug::GetCameraStats(int*, int*, int*, int*, int16_t*, int16_t*, int16_t*, int16_t*,
                              int16_t*)
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::GetCameraStats");
        NotServed(trace, "GetCameraStats");
    });
}

void CCCDPlug::GetCameraState(int* state, int16_t* light)
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::GetCameraState");
        *light = light_;
        *state = CAMERA_STATE_ERROR;
        NotServed(trace, "GetCameraState");
    });
}

int CCCDPlug::ActivateRelay(int, int)
{
    return Guarded(PLUGIN_DEVICE_ERROR, [&] {
        CFuncTrace trace("CCCDPlug::ActivateRelay");
        NotServed(trace, "ActivateRelay");
        return PLUGIN_DEVICE_ERROR;
    });
}

// No pulse can be running: ActivateRelay starts none yet.
int16_t CCCDPlug::IsRelayDone()
{
    return Guarded<int16_t>(1, [&] {
        CFuncTrace trace("CCCDPlug::IsRelayDone");
        return int16_t(1);
    });
}

int CCCDPlug::OpenFilterWheel(int* choice)
{
    return Guarded(PLUGIN_ERROR, [&] {
        if (!ValidChoice(choice, wheels_))
            return PLUGIN_BAD_ARGUMENT;
        CFuncTrace trace;
        NotServed(trace, "OpenFilterWheel");
        return PLUGIN_DEVICE_ERROR;
    });
}

int CCCDPlug::CloseFilterWheel()
{
    int result = ZEBClose(wheel_);
    wheel_ = -1;
    return result;
}

int CCCDPlug::SetFilterPosition(int slot)
{
    return ZEBSetFilterPos(wheel_, slot) == 0 ? PLUGIN_OK : PLUGIN_DEVICE_ERROR;
}

int CCCDPlug::GetFilterWheelStatus() { return 0; }

// ---- The extension block ---------------------------------------------------

int CCCDPlug::GetExtensionFlags() { return 0x10200408; }

void CCCDPlug::GetReadoutModes(char* buffer, int size)
{
    Guarded([&] {
        std::string text;
        for (int i = 0; i < mode_count_; ++i)
            text += (i ? "\n" : "") + std::string(modes_[i].name);
        if (mode_count_ == 0)
            text = "Normal";
        if (text.size() > 4095)
            text.resize(4095);
        if (buffer && size > 0) {
            std::memset(buffer, 0, size_t(size));
            std::memcpy(buffer, text.data(), std::min(text.size(), size_t(size - 1)));
        }
        modes_requested_ = true;
    });
}

// ---- The camera mode table -------------------------------------------------

void CCCDPlug::ClearModes()
{
    for (CameraModeEntry& entry : modes_)
        entry = CameraModeEntry{{}, -1, 0};
    mode_count_ = 0;
}

bool CCCDPlug::AddMode(const char* name, int mode, int flood)
{
    if (mode_count_ >= PLUGIN_MAX_MODES)
        return false;
    CameraModeEntry& entry = modes_[mode_count_++];
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.mode = mode;
    entry.flood = flood;
    return true;
}

// ---- Entry points ----------------------------------------------------------

// A constructor that throws gives no object: the exception must not reach the
// host, which could not catch it.
CTarvexCCDPlugIn* NewPlugIn()
{
    try {
        return new (std::nothrow) CCCDPlug;
    } catch (...) {
        return nullptr;
    }
}

void DeletePlugIn(CTarvexCCDPlugIn* plugin)
{
    if (plugin)
        static_cast<CCCDPlug*>(plugin)->DeletingDestructor(1);
}

void Check() {}
