/*
 * Sets up the camera object and answers the host's plain slots. The constructor reads the debug
 * settings, attaches the device library and fills the camera and wheel lists by scanning each
 * interface. GetParameters turns those lists into the host's choices, and OpenCamera and
 * OpenFilterWheel take a choice back as an index into the same lists. OpenCamera also rebuilds the
 * mode table, which GetReadoutModes offers as newline-separated text. CloseCamera and the
 * destructor stop the exposure worker before the camera handle goes, and NewPlugIn and
 * DeletePlugIn make and destroy the object through slot 47.
 */
#include "plugin/ccd_plug.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "platform/platform.h"
#include "plugin/guard.h"
#include "plugin/plugin_system.h"
#include "plugin/plugin_ui.h"
#include "plugin/trace.h"

namespace {

const char kPlugInName[] = "ZEB-New";
const char kAboutText[] =
    "CCDPlugZEB camera plug-in for Tarvex (1.1.4.0)\n"
    "Copyright (C) 2004-2025 Corvane Instrumentation and Tarvex\n";
const char kDebugPathInvalid[] = "Debug Path Setting is invalid, debugging disabled.";

// Copies at most `width` bytes of `text` (zero-padded like strncpy) and
// forces the last of them to 0.
void CopyField(char* field, size_t width, const char* text)
{
    // strncpy pads with zeros but leaves no terminator when `text` fills `width` bytes, so the
    // last byte is forced to 0. With width 15, "None" becomes 4 characters and 11 zeros, and a
    // longer name keeps only 14 characters; `width` must be at least 1.
    std::strncpy(field, text, width);
    field[width - 1] = '\0';
}

// The choices of one device list: one per used entry, or the single "None".
int WriteChoices(CFuncTrace& trace, const DeviceEntry (&list)[PLUGIN_MAX_DEVICES],
                 ParameterChoice (&choices)[PLUGIN_MAX_CHOICES])
{
    // `count` is the next free choice, but each choice's id keeps the list index. Used entries 0
    // and 2 give ids 0 and 2 with count 2, and OpenCamera reads the id back as an index into the
    // same list.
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
        // Id -1 is refused by ValidChoice, so opening "None" returns PLUGIN_BAD_ARGUMENT.
        CopyField(choices[0].text, 15, "None");
        choices[0].id = -1;
        count = 1;
    }
    return count;
}

// True only for a non-null pointer to an index from 0 to 15 whose entry is used.
bool ValidChoice(const int* choice, const DeviceEntry (&list)[PLUGIN_MAX_DEVICES])
{
    return choice && *choice >= 0 && *choice < PLUGIN_MAX_DEVICES && list[*choice].used;
}

}  // namespace

// ---- Life cycle ------------------------------------------------------------

CCCDPlug::CCCDPlug()
{
    worker_ = new GrabFrameParams;
    int debug = GetRegistryInt("Debug", 0);
    std::string debug_path;
    // Only the value 1 turns logging on. The path must exist or be creatable by appending zero
    // bytes; otherwise the user is told and logging stays off for this object, while the stored
    // setting is left unchanged.
    if (debug == 1) {
        debug_path = GetRegistryString("Debug Path", "");
        if (!zp::path_exists(debug_path.c_str()) &&
            !zp::append_to_file(debug_path.c_str(), "", 0)) {
            PlugInUi().InformationBox(nullptr, kDebugPathInvalid);
            debug = 0;
        }
    }
    // The library is attached before its debug level is set and before any scan asks it for
    // devices.
    ZEBLibAttach();
    if (debug == 1) {
        ZEBSetDebugLevel(debug_path.c_str(), ZEB_LOG_ALL);
        StartTrace(debug_path.c_str());
    }
    CFuncTrace trace("CCCDPlug::CCCDPlug");
    ClearModes();
    // Platform id 1 makes Scan offer the three fixed parallel-port names instead of asking the
    // library.
    is_old_platform_ = System().platform_id() == 1;
    // USB first: the host numbers its choices in list order.
    Scan(cameras_, ZEB_IFACE_USB | ZEB_TYPE_CAMERA);
    Scan(cameras_, ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA);
    // Each Scan fills only free entries, so the wheel list holds USB wheels, then serial ones, up
    // to sixteen in all.
    Scan(wheels_, ZEB_IFACE_USB | ZEB_TYPE_FILTERWHEEL);
    Scan(wheels_, ZEB_IFACE_SERIAL | ZEB_TYPE_FILTERWHEEL);
}

CCCDPlug::~CCCDPlug()
{
    CFuncTrace trace("CCCDPlug::~CCCDPlug");
    // Whether the worker stopped is settled here, before the camera is closed and the library
    // detached.
    const bool stopped = ResetWorker() == 0;
    CloseCamera();
    ZEBLibDetach();
    // A worker that would not stop keeps its record: it is not freed under
    // it (the library, detached, fails its further calls and it ends).
    if (stopped)
        delete worker_;
    worker_ = nullptr;
}

void* CCCDPlug::DeletingDestructor(unsigned int flags)
{
    this->~CCCDPlug();
    // Bit 0 frees with ::operator delete, matching the plain new of NewPlugIn. Without it, only
    // the destructor runs and the memory stays with the caller.
    if (flags & 1)
        ::operator delete(this);
    return this;
}

void CCCDPlug::Scan(DeviceEntry (&list)[PLUGIN_MAX_DEVICES], zeb_domain domain)
{
    CFuncTrace trace("CCCDPlug::Scan");
    static const char* const parallel_names[] = {"0x378;LPT1", "0x278;LPT2", "0x3BC;LPT3"};
    static const char* const serial_names[] = {"COM1", "COM2", "COM3", "COM4",
                                               "COM5", "COM6", "COM7", "COM8"};
    const char* const* names = nullptr;
    int count = 0;
    char** listed = nullptr;
    int result = 0;
    // The low three bits of `domain` pick the interface. Parallel ports use the fixed names only
    // on the old platform; elsewhere they go through ZEBList like USB devices.
    const bool fixed_parallel = (domain & 7) == ZEB_IFACE_PARALLEL && is_old_platform_;
    if (fixed_parallel) {
        names = parallel_names;
        count = 3;
    } else if ((domain & 7) == ZEB_IFACE_SERIAL) {
        names = serial_names;
        count = 8;
    } else {
        // The library's list ends at its first null pointer. A nonzero result keeps the loop below
        // from adding anything, but a returned list is still freed.
        result = ZEBList(domain, &listed);
        names = listed;
        while (listed && listed[count])
            ++count;
    }

    trace.Print("Scan complete");
    for (int i = 0; i < count; ++i)
        trace.Print("DevCount: %d", i);
    trace.Print("Number of devices: %d", count);

    for (int i = 0; result == 0 && i < count; ++i) {
        trace.Print("Device: %s", names[i]);
        const char* name = names[i];
        // Only fixed parallel names have their display name taken after the ';': "0x378;LPT1"
        // gives device "0x378" and display "LPT1". For other names the part before any ';' serves
        // as both, cut to 14 characters.
        const char* separator = std::strchr(name, ';');
        size_t length = separator ? size_t(separator - name) : std::strlen(name);
        length = std::min<size_t>(length, 14);
        DeviceEntry* entry = std::find_if(std::begin(list), std::end(list),
                                          [](const DeviceEntry& e) { return e.used == 0; });
        if (entry == std::end(list))
            continue;  // sixteen devices at most
        entry->used = 1;
        std::memcpy(entry->device_name, name, length);
        entry->device_name[length] = '\0';
        entry->domain = domain;
        if (fixed_parallel && separator)
            std::snprintf(entry->display_name, sizeof entry->display_name, "%s", separator + 1);
        else
            std::snprintf(entry->display_name, sizeof entry->display_name, "%s",
                          entry->device_name);
    }
    // The list belongs to the library and goes back through ZEBFreeList, even when ZEBList failed.
    if (listed)
        ZEBFreeList(listed);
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

        // Zeroed, so that a library writing nothing leaves the about text without a version.
        char version[254] = {};
        ZEBGetLibVersion(version, sizeof version);
        // The version is cut when the two do not fit the field.
        const std::string about = std::string(kAboutText) + version;
        // The about text is cut to one byte less than the field, so the terminator always fits.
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
        const DeviceEntry& entry = cameras_[*choice];
        // Closing first stops any worker of the previous camera and releases its image buffer.
        CloseCamera();
        // On failure the handle is set back to -1, whatever ZEBOpen left in it.
        if (ZEBOpen(&camera_, entry.device_name, entry.domain) != 0) {
            camera_ = -1;
            return PLUGIN_DEVICE_ERROR;
        }

        // Each camera mode twice: plain, and with the RBI preflood.  The
        // current entry belonged to the old table: the saved mode is
        // selected afresh.
        ClearModes();
        current_mode_ = -1;
        int32_t device_mode = 0;
        if (ZEBGetCameraMode(camera_, &device_mode) == 0) {
            // Up to ten modes are probed, stopping at the first error or empty name. Each gives
            // two entries, so at most 20 of the 32 are used.
            for (int32_t c = 0; c < 10; ++c) {
                char text[33] = {};
                if (ZEBGetCameraModeString(camera_, c, text, 32) != 0 || text[0] == '\0')
                    break;
                char flood[64];
                std::snprintf(flood, sizeof flood, "%s (RBI Flood)", text);
                AddMode(text, c, 0);
                AddMode(flood, c, 1);
            }
        }
        // The table is never empty after an open, so LoadSettings always has an entry to select.
        if (mode_count_ == 0)
            AddMode("Default", 0, 0);

        // Runs after the table is rebuilt, because it selects the stored mode from this camera's
        // entries.
        LoadSettings();

        pixel_width_ = 0;
        pixel_height_ = 0;
        // camera_open_ is still 0 here, so a later CloseCamera will not close this handle a second
        // time.
        if (ZEBGetPixelSize(camera_, &pixel_width_, &pixel_height_) != 0) {
            ZEBClose(camera_);
            camera_ = -1;
            return PLUGIN_DEVICE_ERROR;
        }
        // Some cameras report metres.
        if (pixel_width_ < 0.1)
            pixel_width_ *= 1000000.0;
        if (pixel_height_ < 0.1)
            pixel_height_ *= 1000000.0;

        bin_x_ = bin_y_ = 1;
        x_start_ = y_start_ = num_x_ = num_y_ = 0;
        light_ = 0;
        // Set last, so CloseCamera closes the handle only of a camera that opened completely.
        camera_open_ = 1;
        return PLUGIN_OK;
    });
}

// The worker is stopped before its camera goes.  One that does not stop
// within its bound goes on running, but reaches no device from here on: the
// next camera opened may take the same handle.
void CCCDPlug::CloseCamera()
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::CloseCamera");
        if (ResetWorker() != 0)
            worker_->Revoke();
        if (camera_open_)
            ZEBClose(camera_);
        camera_ = -1;
        camera_open_ = 0;
        // With the buffer released, GetImageBuffer returns null until an exposure makes a new one.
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

// With `binned` set, 9.0 at bin 2 gives 18.0; the return value is 1 in every case.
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

// The position read only proves that the wheel answers.  A wheel opened
// before is closed first: its handle would be lost, and a serial port has one
// user at a time.
int CCCDPlug::OpenFilterWheel(int* choice)
{
    return Guarded(PLUGIN_ERROR, [&] {
        if (!ValidChoice(choice, wheels_))
            return PLUGIN_BAD_ARGUMENT;
        if (wheel_ >= 0)
            CloseFilterWheel();
        const DeviceEntry& entry = wheels_[*choice];
        if (ZEBOpen(&wheel_, entry.device_name, entry.domain) != 0) {
            wheel_ = -1;
            return PLUGIN_DEVICE_ERROR;
        }
        int32_t position = 0;
        if (ZEBGetFilterPos(wheel_, &position) != 0)
            return PLUGIN_DEVICE_ERROR;
        return PLUGIN_OK;
    });
}

int CCCDPlug::CloseFilterWheel()
{
    // wheel_ becomes -1 whatever ZEBClose returns, so a failed close is not retried; the library's
    // code is passed back unchanged.
    int result = ZEBClose(wheel_);
    wheel_ = -1;
    return result;
}

int CCCDPlug::SetFilterPosition(int slot)
{
    // Only the library's 0 maps to PLUGIN_OK.
    return ZEBSetFilterPos(wheel_, slot) == 0 ? PLUGIN_OK : PLUGIN_DEVICE_ERROR;
}

int CCCDPlug::GetFilterWheelStatus() { return 0; }

// ---- The extension block ---------------------------------------------------

int CCCDPlug::GetExtensionFlags() { return 0x10200408; }

// Mode names joined by newlines, "A" and "A (RBI Flood)" giving "A\nA (RBI Flood)", or "Normal"
// before any table exists. The buffer is zero-filled and receives at most size-1 bytes, so it
// always ends in 0; modes_requested_ is set even when there is no buffer.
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
    // An empty entry has an empty name and mode -1.
    for (CameraModeEntry& entry : modes_)
        entry = CameraModeEntry{{}, -1, 0};
    mode_count_ = 0;
}

bool CCCDPlug::AddMode(const char* name, int mode, int flood)
{
    // A full table refuses the entry and returns false.
    if (mode_count_ >= PLUGIN_MAX_MODES)
        return false;
    CameraModeEntry& entry = modes_[mode_count_++];
    // Names longer than 63 characters are cut to fit the field.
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
        // nothrow new gives null when memory is short, while the catch covers whatever the
        // constructor throws.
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
