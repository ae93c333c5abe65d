// What the imaging host defines: its result codes and camera states, the
// parameter record it hands to GetParameters, and the abstract camera object
// whose table of operations it calls.
//
// The host is built with another compiler, so everything here is laid out as
// that compiler lays it out, and checked at compile time where the language
// allows:
// - The operation table: slot by slot in declaration order (single
//   inheritance, one table pointer at offset 0); no destructor in it.
// - On 32-bit Windows member functions are `thiscall` (`this` in ECX, the
//   callee pops its arguments), which is g++'s default there for member
//   functions; scripts/check-plugin-table confirms it in the built DLL.
// - 16-bit flags travel as int16_t (one stack word on 32-bit Windows), bool
//   results in AL, double results on the x87 stack (32-bit) or in XMM0.
// - PlugInParameters holds no pointer and only 8-, 16- and 32-bit fields at
//   their natural alignment, so its offsets are the same on every target we
//   build (int is 32 bits on ILP32, LLP64 and LP64 alike).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Result codes of the operations marked "code" ----------------------

enum : int {
    PLUGIN_OK = 0,
    PLUGIN_ERROR = -1,         // camera not open, empty image, worker did not stop
    PLUGIN_NO_MEMORY = -2,     // the image buffer could not be allocated
    PLUGIN_BAD_ARGUMENT = -3,  // bad list index, window outside the array, no thread
    PLUGIN_DEVICE_ERROR = -4,  // a device-library call failed
};

// ---- Camera states written by GetCameraState (1 and 4 are never produced) -

enum : int {
    CAMERA_STATE_ERROR = 0,
    CAMERA_STATE_FLUSHING = 2,
    CAMERA_STATE_WAITING_TRIGGER = 3,
    CAMERA_STATE_READING = 5,
    CAMERA_STATE_EXPOSING = 6,
    CAMERA_STATE_IDLE = 7,
};

// ---- The parameter record ----------------------------------------------

// One entry of a choice list: a display text of at most 14 characters
// (byte 14 is always 0, byte 15 is never written) and the id the host passes
// back to OpenCamera / OpenFilterWheel.
struct ParameterChoice {
    char text[16];
    int32_t id;
};
static_assert(sizeof(ParameterChoice) == 20);
static_assert(offsetof(ParameterChoice, id) == 16);

constexpr int PLUGIN_MAX_CHOICES = 16;

// The host's record that GetParameters fills.  The host owns it; the plug-in
// writes the fields below and nothing else (the gaps are the host's).  The
// record may go on beyond the wheel choices: nothing here writes past them.
#pragma pack(push, 1)
struct PlugInParameters {
    char name[15];                                //    0  "ZEB-New", byte 14 forced to 0
    char name_again[15];                          //   15  the same, byte 29 forced to 0
    char about[256];                              //   30  about text + library version
    int16_t reserved_286;                         //  286  0
    int32_t camera_group;                         //  288  1
    char camera_label[24];                        //  292  "Connect To"
    int32_t camera_count;                         //  316  1 to 16
    ParameterChoice cameras[PLUGIN_MAX_CHOICES];  //  320
    char host_1[2032 - 640];                      //  640  the host's
    int32_t camera_done;   // 2032  0 at entry, 12 once the cameras are written
    int32_t wheel_group;   // 2036  1
    char wheel_label[24];  // 2040  "Select Wheel"
    int32_t wheel_count;   // 2064  1 to 16
    ParameterChoice wheels[PLUGIN_MAX_CHOICES];  // 2068
};
#pragma pack(pop)
static_assert(offsetof(PlugInParameters, name) == 0);
static_assert(offsetof(PlugInParameters, name_again) == 15);
static_assert(offsetof(PlugInParameters, about) == 30);
static_assert(offsetof(PlugInParameters, reserved_286) == 286);
static_assert(offsetof(PlugInParameters, camera_group) == 288);
static_assert(offsetof(PlugInParameters, camera_label) == 292);
static_assert(offsetof(PlugInParameters, camera_count) == 316);
static_assert(offsetof(PlugInParameters, cameras) == 320);
static_assert(offsetof(PlugInParameters, camera_done) == 2032);
static_assert(offsetof(PlugInParameters, wheel_group) == 2036);
static_assert(offsetof(PlugInParameters, wheel_label) == 2040);
static_assert(offsetof(PlugInParameters, wheel_count) == 2064);
static_assert(offsetof(PlugInParameters, wheels) == 2068);
static_assert(sizeof(PlugInParameters) == 2068 + 16 * 20);
// Packing changes nothing: every field already sits at its natural alignment.
static_assert(offsetof(PlugInParameters, reserved_286) % alignof(int16_t) == 0);
static_assert(offsetof(PlugInParameters, camera_group) % alignof(int32_t) == 0);
static_assert(offsetof(PlugInParameters, camera_count) % alignof(int32_t) == 0);
static_assert(offsetof(PlugInParameters, cameras) % alignof(ParameterChoice) == 0);
static_assert(offsetof(PlugInParameters, camera_done) % alignof(int32_t) == 0);
static_assert(offsetof(PlugInParameters, wheel_count) % alignof(int32_t) == 0);
static_assert(offsetof(PlugInParameters, wheels) % alignof(ParameterChoice) == 0);

// ---- The host's abstract camera object: slots 0 to 19 -------------------

// All pure; no destructor in the table: the host never destroys the object
// through this base, it calls DeletePlugIn.
class CTarvexCCDPlugIn {
public:
    /*  0 */ virtual void GetParameters(PlugInParameters* parameters, int16_t* out1, int16_t* out2,
                                        int16_t* out3) = 0;
    /*  1 */ virtual int OpenCamera(int32_t ignored, int* choice) = 0;
    /*  2 */ virtual void CloseCamera() = 0;
    /*  3 */ virtual void GetArraySize(int* width, int* height) = 0;
    /*  4 */ virtual void GetImageSize(int* x_start, int* y_start, int* num_x, int* num_y) = 0;
    /*  5 */ virtual int GetPixelSize(double* width, double* height, int16_t binned) = 0;
    /*  6 */ virtual uint16_t* GetImageBuffer() = 0;
    /*  7 */ virtual int StartExposure(int exposure, int x_start, int y_start, int num_x, int num_y,
                                       int bin_x, int bin_y, int16_t light, int16_t fast_readout,
                                       int16_t hold_shutter_open) = 0;
    /*  8 */ virtual void AbortExposure() = 0;
    /*  9 */ virtual int TransferImage(int16_t* done, int* percent) = 0;
    /* 10 */ virtual int16_t SetTemperature(int16_t cooler_on, int16_t warm, double set_point) = 0;
    /* 11 */ virtual int GetTemperature(int* cooler_on, double* ccd_temperature,
                                        double* second_temperature, int16_t* cooler_power) = 0;
    /* 12 */ virtual void GetCameraStats(int* width, int* height, int* x, int* y, int16_t* out1,
                                         int16_t* out2, int16_t* out3, int16_t* out4,
                                         int16_t* out5) = 0;
    /* 13 */ virtual void GetCameraState(int* state, int16_t* light) = 0;
    /* 14 */ virtual int ActivateRelay(int first, int second) = 0;
    /* 15 */ virtual int16_t IsRelayDone() = 0;
    /* 16 */ virtual int OpenFilterWheel(int* choice) = 0;
    /* 17 */ virtual int CloseFilterWheel() = 0;
    /* 18 */ virtual int SetFilterPosition(int slot) = 0;
    /* 19 */ virtual int GetFilterWheelStatus() = 0;

protected:
    CTarvexCCDPlugIn() = default;
    ~CTarvexCCDPlugIn() = default;  // not virtual: keeps the table free of destructors
};
