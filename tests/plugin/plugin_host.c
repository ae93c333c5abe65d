/*
 * The camera plug-in as the imaging host sees it, written in plain C: the
 * host knows the object only as a pointer to a table of function pointers and
 * calls each operation by its slot index, with the object first.
 *
 * Loads the module named on the command line (Linux: libccdplugzeb.so;
 * Windows: libzeb.dll, by default the one beside this program), finds the
 * three entry points by their exported names (on 32-bit Windows the names the
 * host's compiler gives them), makes an object with NewPlugIn and calls every
 * slot of its table, checking results and effects; DeletePlugIn and slot 47
 * release objects.  Without cameras (no simulated devices): every slot, with
 * its answers when nothing can be opened.  With "--expose" and the simulator's
 * built-in devices (ZEB_SIM=default): a whole exposure taken as the host takes
 * it, from the parameter record to the image, then cooling and the relays.
 *
 * On 32-bit Windows every slot is called as `thiscall` (the object in ECX,
 * the callee pops its arguments) and the stack pointer is compared before and
 * after each call: a slot in the wrong place or with the wrong convention
 * shows as a failed check.  Elsewhere the object is simply the first
 * argument (Microsoft x64 and System V conventions alike).
 *
 * Prints every failed check, then PASS or FAIL; exits 1 on failure.
 */
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define HOST32 1
#define THISCALL __attribute__((thiscall))
#define NEW_PLUGIN "?NewPlugIn@@YAPAVCTarvexCCDPlugIn@@XZ"
#define DELETE_PLUGIN "?DeletePlugIn@@YAXPAVCTarvexCCDPlugIn@@@Z"
#define CHECK_ENTRY "?Check@@YAXXZ"
#else
#define HOST32 0
#define THISCALL
#define NEW_PLUGIN "_Z9NewPlugInv"
#define DELETE_PLUGIN "_Z12DeletePlugInP16CTarvexCCDPlugIn"
#define CHECK_ENTRY "_Z5Checkv"
#endif

/* ---- Checks ------------------------------------------------------------ */

#include "tests/support/c_checks.h"

/* ---- The object and its table ------------------------------------------ */

typedef void* host_object; /* points at the table pointer */
typedef intptr_t word;     /* one argument word of the host's 32-bit call */

static void* slot_address(host_object object, int slot)
{
    void** table = *(void***)object;
    return table[slot];
}

#if HOST32
#define STACK_POINTER(var) __asm__ volatile("movl %%esp, %0" : "=r"(var))
#else
#define STACK_POINTER(var) ((var) = 0)
#endif

/* Calls slot SLOT of OBJECT as TYPE with the object first, and checks that
   the callee left the stack as it found it. */
#define SLOT(object, slot, type, ...)                                                     \
    __extension__({                                                                       \
        uintptr_t sp_before_, sp_after_;                                                  \
        type fn_ = (type)slot_address(object, slot);                                      \
        STACK_POINTER(sp_before_);                                                        \
        __auto_type result_ = fn_(object, ##__VA_ARGS__);                                 \
        STACK_POINTER(sp_after_);                                                         \
        check(sp_before_ == sp_after_, "slot %d: stack pointer moved by %ld bytes", slot, \
              (long)(sp_after_ - sp_before_));                                            \
        result_;                                                                          \
    })
#define SLOT_VOID(object, slot, type, ...)                                                \
    do {                                                                                  \
        uintptr_t sp_before_, sp_after_;                                                  \
        type fn_ = (type)slot_address(object, slot);                                      \
        STACK_POINTER(sp_before_);                                                        \
        fn_(object, ##__VA_ARGS__);                                                       \
        STACK_POINTER(sp_after_);                                                         \
        check(sp_before_ == sp_after_, "slot %d: stack pointer moved by %ld bytes", slot, \
              (long)(sp_after_ - sp_before_));                                            \
    } while (0)

/* The slots' types, by what they take and give. */
typedef void(THISCALL* v_0)(host_object);
typedef void(THISCALL* v_1)(host_object, word);
typedef void(THISCALL* v_2)(host_object, word, word);
typedef int(THISCALL* i_0)(host_object);
typedef int(THISCALL* i_1)(host_object, word);
typedef int(THISCALL* i_2)(host_object, word, word);
typedef int(THISCALL* i_3)(host_object, word, word, word);
typedef _Bool(THISCALL* b_1)(host_object, word);
typedef _Bool(THISCALL* b_3)(host_object, word, word, word);
typedef _Bool(THISCALL* b_6)(host_object, word, word, word, word, word, word);
typedef double(THISCALL* d_1)(host_object, word);
typedef uint16_t(THISCALL* w_0)(host_object);
typedef void*(THISCALL* p_1)(host_object, unsigned int);

typedef void(THISCALL* get_parameters)(host_object, void*, int16_t*, int16_t*, int16_t*);
typedef int(THISCALL* open_camera)(host_object, int32_t, int*);
typedef void(THISCALL* two_ints_out)(host_object, int*, int*);
typedef void(THISCALL* four_ints_out)(host_object, int*, int*, int*, int*);
typedef int(THISCALL* get_pixel_size)(host_object, double*, double*, int16_t);
typedef uint16_t*(THISCALL* get_image_buffer)(host_object);
typedef int(THISCALL* start_exposure)(host_object, int, int, int, int, int, int, int, int16_t,
                                      int16_t, int16_t);
typedef int(THISCALL* transfer_image)(host_object, int16_t*, int*);
typedef int16_t(THISCALL* set_temperature)(host_object, int16_t, int16_t, double);
typedef int(THISCALL* get_temperature)(host_object, int*, double*, double*, int16_t*);
typedef void(THISCALL* get_camera_stats)(host_object, int*, int*, int*, int*, int16_t*, int16_t*,
                                         int16_t*, int16_t*, int16_t*);
typedef void(THISCALL* get_camera_state)(host_object, int*, int16_t*);
typedef int(THISCALL* int_pointer)(host_object, int*);
typedef int16_t(THISCALL* flag_0)(host_object);
typedef void(THISCALL* get_readout_modes)(host_object, char*, int);

/* ---- Loading ------------------------------------------------------------ */

typedef host_object (*new_plugin_fn)(void);
typedef void (*delete_plugin_fn)(host_object);
typedef void (*check_fn)(void);

static new_plugin_fn new_plugin;
static delete_plugin_fn delete_plugin;
static check_fn check_entry;

static void* find(void* module, const char* name)
{
#ifdef _WIN32
    void* address = (void*)GetProcAddress((HMODULE)module, name);
#else
    void* address = dlsym(module, name);
#endif
    check(address != NULL, "the entry point \"%s\" is not exported", name);
    return address;
}

static int load(const char* path)
{
#ifdef _WIN32
    void* module = LoadLibraryA(path);
    if (!module) {
        printf("FAIL: LoadLibraryA(\"%s\") failed: %lu\n", path, (unsigned long)GetLastError());
        return 0;
    }
#else
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        printf("FAIL: dlopen(\"%s\") failed: %s\n", path, dlerror());
        return 0;
    }
#endif
    new_plugin = (new_plugin_fn)find(module, NEW_PLUGIN);
    delete_plugin = (delete_plugin_fn)find(module, DELETE_PLUGIN);
    check_entry = (check_fn)find(module, CHECK_ENTRY);
    return new_plugin && delete_plugin && check_entry;
}

/* ---- The parameter record ------------------------------------------------ */

#define RECORD_SIZE 4096 /* more than the host's record: bytes past it must stay */
#define FILL 0xA5

static int32_t int_at(const unsigned char* record, int offset)
{
    int32_t value;
    memcpy(&value, record + offset, sizeof value);
    return value;
}

static int untouched(const unsigned char* record, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (record[i] != FILL)
            return 0;
    return 1;
}

/* A choice list with the single entry "None" (id -1): no device was found. */
static void check_none_choice(const unsigned char* record, int count_at, const char* what)
{
    check(int_at(record, count_at) == 1, "%s: %d choices, expected 1", what,
          int_at(record, count_at));
    const unsigned char* choice = record + count_at + 4;
    check(memcmp(choice, "None\0\0\0\0\0\0\0\0\0\0\0", 15) == 0,
          "%s: first choice is not \"None\" padded with zeros to 15 bytes", what);
    check(choice[15] == FILL, "%s: byte 15 of the choice was written", what);
    check(int_at(choice, 16) == -1, "%s: the choice's id is %d, expected -1", what,
          int_at(choice, 16));
}

/* The wheel choices always end with the eight serial ports, offered without
   probing: COM1 ... COM8 with ids `first` ... `first` + 7. */
static void check_serial_wheels(const unsigned char* record, int first)
{
    check(int_at(record, 2064) == first + 8, "wheels: %d choices, expected %d",
          int_at(record, 2064), first + 8);
    for (int i = 0; i < 8; ++i) {
        const unsigned char* choice = record + 2068 + 20 * (first + i);
        char name[16];
        snprintf(name, sizeof name, "COM%d", i + 1);
        check(strcmp((const char*)choice, name) == 0, "wheel choice %d is \"%.15s\", expected %s",
              first + i, (const char*)choice, name);
        check(int_at(choice, 16) == first + i, "wheel choice %d has id %d", first + i,
              int_at(choice, 16));
    }
}

static void test_get_parameters(host_object plugin)
{
    static unsigned char record[RECORD_SIZE];
    memset(record, FILL, sizeof record);
    int16_t out[3] = {7, 7, 7};
    SLOT_VOID(plugin, 0, get_parameters, record, &out[0], &out[1], &out[2]);

    check(out[0] == 1 && out[1] == 1 && out[2] == 0, "GetParameters: outputs %d %d %d", out[0],
          out[1], out[2]);
    check(memcmp(record, "ZEB-New\0\0\0\0\0\0\0\0", 15) == 0, "name at 0");
    check(memcmp(record + 15, "ZEB-New\0\0\0\0\0\0\0\0", 15) == 0, "name at 15");
    check(strncmp((const char*)record + 30, "CCDPlugZEB", 10) == 0, "about text at 30");
    check(memchr(record + 30, 0, 256) != NULL, "about text ends within its 256 bytes");
    check(strstr((const char*)record + 30, "1.99") != NULL,
          "about text carries the library version");
    int16_t at286;
    memcpy(&at286, record + 286, 2);
    check(at286 == 0, "16-bit word at 286 is %d", at286);
    check(int_at(record, 288) == 1, "word at 288 is %d", int_at(record, 288));
    check(strcmp((const char*)record + 292, "Connect To") == 0, "label at 292");
    check_none_choice(record, 316, "cameras");
    check(untouched(record, 340, 2032), "bytes between the camera choices and 2032 were written");
    check(int_at(record, 2032) == 12, "word at 2032 is %d", int_at(record, 2032));
    check(int_at(record, 2036) == 1, "word at 2036 is %d", int_at(record, 2036));
    check(strcmp((const char*)record + 2040, "Select Wheel") == 0, "label at 2040");
    check_serial_wheels(record, 0);
    check(untouched(record, 2068 + 8 * 20, RECORD_SIZE),
          "bytes after the wheel choices were written");
}

/* ---- The extension block ------------------------------------------------- */

/* Each default slot, and that it changed nothing of the object's first bytes
   (the object is far larger than this). */
#define OBJECT_BYTES 1024

static void test_extension_defaults(host_object plugin)
{
    static unsigned char before[OBJECT_BYTES];
    memcpy(before, plugin, OBJECT_BYTES);

    SLOT_VOID(plugin, 20, v_0);
    check(SLOT(plugin, 22, b_3, 1, 2, 3) == 0, "slot 22 is not false");
    check(SLOT(plugin, 23, i_2, 1, 2) == -1, "slot 23 is not -1");
    check(SLOT(plugin, 24, i_1, 1) == -1, "slot 24 is not -1");
    SLOT_VOID(plugin, 25, v_1, 1);
    check(SLOT(plugin, 26, w_0) == 0xFFFF, "slot 26 is not 0xFFFF");
    check(SLOT(plugin, 28, b_1, 1) == 0, "slot 28 is not false");
    check(SLOT(plugin, 29, b_6, 1, 2, 3, 4, 5, 6) == 0, "slot 29 is not false");
    check(SLOT(plugin, 30, i_1, 1) == 0, "slot 30 is not 0");
    double d = SLOT(plugin, 31, d_1, 1);
    check(d == 0.0, "slot 31 is %g, not 0.0", d);
    check(SLOT(plugin, 32, i_2, 1, 2) == 0, "slot 32 is not 0");
    check(SLOT(plugin, 33, i_3, 1, 2, 3) == -1, "slot 33 is not -1");
    SLOT_VOID(plugin, 34, v_1, 1);
    check(SLOT(plugin, 35, i_1, 1) == 1, "slot 35 is not 1");
    check(SLOT(plugin, 36, i_2, 1, 2) == -1, "slot 36 is not -1");
    check(SLOT(plugin, 37, i_1, 1) == -1, "slot 37 is not -1");
    check(SLOT(plugin, 38, i_1, 1) == 0, "slot 38 is not 0");
    SLOT_VOID(plugin, 39, v_1, 1);
    SLOT_VOID(plugin, 40, v_2, 1, 2);
    check(SLOT(plugin, 41, b_1, 1) == 0, "slot 41 is not false");
    check(SLOT(plugin, 42, i_2, 1, 2) == 0, "slot 42 is not 0");
    SLOT_VOID(plugin, 43, v_1, 1);
    check(SLOT(plugin, 45, i_0) == 1, "slot 45 is not 1");
    check(SLOT(plugin, 46, i_1, 1) == 0, "slot 46 is not 0");

    check(memcmp(before, plugin, OBJECT_BYTES) == 0, "a default slot changed the object");

    /* The three the plug-in serves (27 opens the dialog: not called here). */
    check(SLOT(plugin, 21, i_0) == 0x10200408, "slot 21 (GetExtensionFlags) is not 0x10200408");
    char modes[64];
    memset(modes, 'x', sizeof modes);
    SLOT_VOID(plugin, 44, get_readout_modes, modes, (int)sizeof modes);
    check(strcmp(modes, "Normal") == 0 && modes[sizeof modes - 1] == 0,
          "slot 44 (GetReadoutModes) without modes gave \"%.20s\", expected \"Normal\" and the "
          "rest cleared",
          modes);
    memset(modes, 'x', sizeof modes);
    SLOT_VOID(plugin, 44, get_readout_modes, modes, 4);
    check(memcmp(modes, "Nor\0x", 5) == 0, "slot 44 wrote past the size it was given");
}

/* ---- Slots 0 to 19 without a camera --------------------------------------- */

#define GUARD 0x5A5A5A5A

static void test_base_slots(host_object plugin)
{
    test_get_parameters(plugin);

    int choice = -1;
    check(SLOT(plugin, 1, open_camera, 0, &choice) == -3, "OpenCamera(-1) is not bad argument");
    choice = 0;
    check(SLOT(plugin, 1, open_camera, 0, &choice) == -3,
          "OpenCamera(0) with no camera found is not bad argument");
    SLOT_VOID(plugin, 2, v_0);

    int w = GUARD, h = GUARD;
    SLOT_VOID(plugin, 3, two_ints_out, &w, &h);
    check(w == 0 && h == 0, "GetArraySize: %d x %d", w, h);
    int xs = GUARD, ys = GUARD, nx = GUARD, ny = GUARD;
    SLOT_VOID(plugin, 4, four_ints_out, &xs, &ys, &nx, &ny);
    check(xs == 0 && ys == 0 && nx == 0 && ny == 0, "GetImageSize: %d %d %d %d", xs, ys, nx, ny);
    double pw = 0, ph = 0;
    check(SLOT(plugin, 5, get_pixel_size, &pw, &ph, 1) == 1, "GetPixelSize is not 1");
    check(pw == 9.0 && ph == 9.0, "GetPixelSize: %g x %g", pw, ph);
    check(SLOT(plugin, 6, get_image_buffer) == NULL, "GetImageBuffer before any exposure");

    check(SLOT(plugin, 7, start_exposure, 100, 0, 0, 10, 10, 1, 1, 1, 0, 0) == -1,
          "StartExposure without a camera is not PLUGIN_ERROR");
    SLOT_VOID(plugin, 8, v_0);
    int16_t done = 0;
    int percent = 0;
    int transfer = SLOT(plugin, 9, transfer_image, &done, &percent);
    check(transfer == 0 && done == 1 && percent == 100,
          "TransferImage without an exposure: %d, done %d, %d %%", transfer, done, percent);
    check(SLOT(plugin, 10, set_temperature, 1, 0, -10.0) == 0, "SetTemperature succeeded");
    int cooler = GUARD;
    double t1 = 1.5, t2 = 1.5;
    int16_t power = 0x5A5A;
    check(SLOT(plugin, 11, get_temperature, &cooler, &t1, &t2, &power) == -4,
          "GetTemperature is not PLUGIN_DEVICE_ERROR");
    check(cooler == GUARD && t1 == 1.5 && t2 == 1.5 && power == 0x5A5A,
          "GetTemperature wrote its outputs after a failure");
    int s[4] = {GUARD, GUARD, GUARD, GUARD};
    int16_t o[5] = {0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A};
    SLOT_VOID(plugin, 12, get_camera_stats, &s[0], &s[1], &s[2], &s[3], &o[0], &o[1], &o[2], &o[3],
              &o[4]);
    check(s[0] == GUARD && s[3] == GUARD && o[0] == 0x5A5A && o[4] == 0x5A5A,
          "GetCameraStats wrote its outputs without a camera");
    int state = GUARD;
    int16_t light = 0x5A5A;
    SLOT_VOID(plugin, 13, get_camera_state, &state, &light);
    check(state == 0 && light == 0, "GetCameraState: state %d, light %d", state, light);
    check(SLOT(plugin, 14, i_2, 50, 0) == -4, "ActivateRelay without a camera");
    check(SLOT(plugin, 14, i_2, 0, 0) == -4, "ActivateRelay(0, 0) without a camera");
    check(SLOT(plugin, 15, flag_0) == 1, "IsRelayDone with no pulse is not 1");
    choice = 8;
    check(SLOT(plugin, 16, int_pointer, &choice) == -3, "OpenFilterWheel(8): a free entry");
    check(SLOT(plugin, 17, i_0) == -22, "CloseFilterWheel with no wheel is not ZEBClose's -22");
    check(SLOT(plugin, 18, i_1, 2) == -4, "SetFilterPosition with no wheel");
    check(SLOT(plugin, 19, i_0) == 0, "GetFilterWheelStatus is not 0");
}

/* ---- A whole exposure, as the host takes it ------------------------------- */

static void pause_ms(int ms)
{
#ifdef _WIN32
    Sleep((DWORD)ms);
#else
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
#endif
}

/* Against ZEB_SIM=default: camera 0 is zebcam0 (visible area 2184 x 1472,
   pixels of 6.8 um, modes Normal, Fast Readout and Low Noise). */
static void test_exposure(host_object plugin)
{
    static unsigned char record[RECORD_SIZE];
    memset(record, FILL, sizeof record);
    int16_t out[3];
    SLOT_VOID(plugin, 0, get_parameters, record, &out[0], &out[1], &out[2]);
    check(int_at(record, 316) >= 3, "%d camera choices, expected the three simulated ones",
          int_at(record, 316));
    int choice = -1;
    for (int i = 0; i < int_at(record, 316) && i < 16; ++i)
        if (strcmp((const char*)record + 320 + 20 * i, "zebcam0") == 0)
            choice = int_at(record, 336 + 20 * i);
    check(choice >= 0, "zebcam0 is not among the camera choices");

    int opened = SLOT(plugin, 1, open_camera, 0, &choice);
    check(opened == 0, "OpenCamera(0) gave %d", opened);
    if (opened != 0)
        return;

    int w = 0, h = 0, x = 0, y = 0;
    int16_t o[5] = {9, 9, 9, 9, 9};
    SLOT_VOID(plugin, 12, get_camera_stats, &w, &h, &x, &y, &o[0], &o[1], &o[2], &o[3], &o[4]);
    check(w == 2184 && h == 1472 && x == 16 && y == 16, "GetCameraStats: %d x %d, %d, %d", w, h, x,
          y);
    check(o[0] == 1 && o[1] == 1 && o[2] == 1 && o[3] == 0 && o[4] == 0,
          "GetCameraStats outputs %d %d %d %d %d", o[0], o[1], o[2], o[3], o[4]);

    char modes[512];
    SLOT_VOID(plugin, 44, get_readout_modes, modes, (int)sizeof modes);
    check(strcmp(modes,
                 "Normal\nNormal (RBI Flood)\nFast Readout\nFast Readout (RBI Flood)\n"
                 "Low Noise\nLow Noise (RBI Flood)") == 0,
          "GetReadoutModes gave \"%s\"", modes);

    /* 64 x 45 binned pixels at (10, 10), 2 x 2, a light frame of 0.05 s in
       mode 0 ("Normal"). */
    int started = SLOT(plugin, 7, start_exposure, 5, 10, 10, 64, 45, 2, 2, 1, 0, 0);
    check(started == 0, "StartExposure gave %d", started);
    if (started != 0)
        return;
    int state = -1, polls = 0;
    int16_t light = 0;
    while (polls++ < 1000) {
        SLOT_VOID(plugin, 13, get_camera_state, &state, &light);
        if (state == 7 || state == 0)
            break;
        pause_ms(10);
    }
    check(state == 7 && light == 1, "the camera state ended at %d (light %d) after %d polls", state,
          light, polls);

    int16_t done = 0;
    int percent = 0, calls = 0, percents[8] = {0};
    while (!done && calls < 8) {
        int result = SLOT(plugin, 9, transfer_image, &done, &percent);
        check(result == 0, "TransferImage call %d gave %d", calls, result);
        percents[calls++] = percent;
        if (result != 0)
            break;
    }
    check(calls == 3 && percents[0] == 44 && percents[1] == 88 && percents[2] == 100 && done == 1,
          "45 rows came in %d calls at %d %%, %d %%, %d %% (done %d)", calls, percents[0],
          percents[1], percents[2], done);

    uint16_t* image = SLOT(plugin, 6, get_image_buffer);
    check(image != NULL, "GetImageBuffer gave no image");
    if (image) {
        long sum = 0;
        for (int i = 0; i < 64 * 45; ++i)
            sum += image[i];
        check(sum > 0, "the image is all zeros");
    }
    int xs = 0, ys = 0, nx = 0, ny = 0;
    SLOT_VOID(plugin, 4, four_ints_out, &xs, &ys, &nx, &ny);
    check(xs == 10 && ys == 10 && nx == 64 && ny == 45, "GetImageSize: %d %d %d %d", xs, ys, nx,
          ny);
    double pw = 0, ph = 0;
    SLOT(plugin, 5, get_pixel_size, &pw, &ph, 1);
    check(fabs(pw - 13.6) < 1e-4 && fabs(ph - 13.6) < 1e-4, "binned pixel size %g x %g", pw, ph);

    check(SLOT(plugin, 10, set_temperature, 1, 0, -10.0) == 1, "SetTemperature failed");
    int cooler = 0;
    double t1 = 0, t2 = 0;
    int16_t power = -1;
    check(SLOT(plugin, 11, get_temperature, &cooler, &t1, &t2, &power) == 0,
          "GetTemperature failed");
    check(cooler == 1 && t1 > -60 && t1 < 30 && t2 > 3.4e38 && power >= 0 && power <= 101,
          "GetTemperature: cooler %d, %g, %g, power %d", cooler, t1, t2, power);

    // Half a second, so that "not done at once" holds even when this process
    // waits for a processor between the two calls.
    check(SLOT(plugin, 14, i_2, 50, -1) == 0, "ActivateRelay(50, -1) failed");
    check(SLOT(plugin, 15, flag_0) == 0, "IsRelayDone at once after a 500 ms pulse");
    polls = 0;
    while (SLOT(plugin, 15, flag_0) == 0 && polls++ < 300)
        pause_ms(10);
    check(polls < 300, "the relay pulse never ended");

    SLOT_VOID(plugin, 2, v_0);
    check(SLOT(plugin, 6, get_image_buffer) == NULL, "CloseCamera kept the image buffer");
}

int main(int argc, char** argv)
{
    int expose = argc > 1 && strcmp(argv[argc - 1], "--expose") == 0;
    if (expose)
        --argc;
#ifdef _WIN32
    const char* path = argc > 1 ? argv[1] : "libzeb.dll";
#else
    if (argc < 2) {
        printf("usage: plugin_host path/to/libccdplugzeb.so [--expose]\n");
        return 2;
    }
    const char* path = argv[1];
#endif
    if (!load(path)) {
        printf("FAIL\n");
        return 1;
    }

    check_entry();
    delete_plugin(NULL);

    host_object plugin = new_plugin();
    check(plugin != NULL, "NewPlugIn gave no object");
    if (plugin) {
        if (expose) {
            test_exposure(plugin);
        } else {
            test_extension_defaults(plugin);
            test_base_slots(plugin);
        }
        delete_plugin(plugin);
    }

    /* Slot 47 is one entry, the deleting destructor: with bit 0 of its flags
       set it destroys and releases the object and gives back its address
       (a leak checker sees an object it did not release). */
    host_object second = new_plugin();
    if (second) {
        void* address = SLOT(second, 47, p_1, 1u);
        check(address == second, "slot 47 returned %p, expected the object %p", address, second);
    }

    printf("%s: %d checks, %d failed (%s, %d-bit host)\n", failures ? "FAIL" : "PASS", checks,
           failures, path, (int)(8 * sizeof(void*)));
    return failures ? 1 : 0;
}
