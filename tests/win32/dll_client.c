/*
 * libzeb.dll as a Windows application sees it. Loads the DLL named on the
 * command line (default: libzeb.dll beside this program) with LoadLibraryA,
 * finds every entry of libzeb/exports.txt through GetProcAddress under the
 * name the DLL must export it by (_ZEBOpen@12 and the plug-in's
 * ?NewPlugIn@@YAPAVCTarvexCCDPlugIn@@XZ on 32-bit Windows, ZEBOpen and
 * _Z9NewPlugInv on 64-bit), and drives the public API on the built-in
 * simulated devices.
 *
 * On 32-bit Windows each call goes through a __stdcall function pointer and
 * the stack pointer is compared before and after it: a callee that does not
 * pop exactly its arguments shows as a failed check. Out-parameters sit
 * between guard values, so a write of the wrong width or place shows too.
 *
 * Prints every failed check, then PASS or FAIL; exits 1 on failure.
 */
#include <windows.h>

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libzeb/include/libzeb.h"

#if defined(_WIN64)
#define CALLCONV
#else
#define CALLCONV __stdcall
#endif

/* ---- The exported functions ------------------------------------------ */

/* Each entry's name in the library's code, the name this target's DLL
 * exports it under, and its section of exports.txt. */
static const struct export_entry {
    const char* name;
    const char* exported;
    const char* section;
} exports[] = {
#include "zeb_exports.inc"
};
#define EXPORT_COUNT ((int)(sizeof exports / sizeof exports[0]))

/* The functions this program calls, with the prototypes it calls them by. */
static struct {
    int32_t(CALLCONV* LibAttach)(void);
    int32_t(CALLCONV* LibDetach)(void);
    int32_t(CALLCONV* GetLibVersion)(char*, int32_t);
    int32_t(CALLCONV* List)(zeb_domain, char***);
    int32_t(CALLCONV* FreeList)(char**);
    int32_t(CALLCONV* CreateList)(zeb_domain);
    int32_t(CALLCONV* DeleteList)(void);
    int32_t(CALLCONV* ListFirst)(zeb_domain*, char*, int32_t, char*, int32_t);
    int32_t(CALLCONV* ListNext)(zeb_domain*, char*, int32_t, char*, int32_t);
    int32_t(CALLCONV* Open)(zeb_handle*, const char*, zeb_domain);
    int32_t(CALLCONV* Close)(zeb_handle);
    int32_t(CALLCONV* GetModel)(zeb_handle, char*, int32_t);
    int32_t(CALLCONV* GetSerialString)(zeb_handle, char*, int32_t);
    int32_t(CALLCONV* GetFWRevision)(zeb_handle, int32_t*);
    int32_t(CALLCONV* GetArrayArea)(zeb_handle, int32_t*, int32_t*, int32_t*, int32_t*);
    int32_t(CALLCONV* GetVisibleArea)(zeb_handle, int32_t*, int32_t*, int32_t*, int32_t*);
    int32_t(CALLCONV* GetPixelSize)(zeb_handle, double*, double*);
} zeb;

/* ---- Checks ------------------------------------------------------------ */

#include "tests/support/c_checks.h"

static void check_result(const char* what, int32_t result, int32_t expected)
{
    check(result == expected, "%s returned %ld, expected %ld", what, (long)result, (long)expected);
}

static void check_text(const char* what, const char* text, const char* expected)
{
    check(text && strcmp(text, expected) == 0, "%s is \"%s\", expected \"%s\"", what,
          text ? text : "(null)", expected);
}

/* ---- Calls with the stack pointer watched ------------------------------ */

#if defined(_WIN64)
#define STACK_POINTER(var) ((var) = 0)
#else
#define STACK_POINTER(var) __asm__ volatile("movl %%esp, %0" : "=r"(var))
#endif

static void check_stack(const char* name, uintptr_t before, uintptr_t after)
{
    check(before == after, "%s: stack pointer moved by %ld bytes across the call", name,
          (long)(after - before));
}

/* Calls zeb.NAME(args) and checks the callee left the stack as it found it. */
#define CALL(name, ...)                                  \
    __extension__({                                      \
        uintptr_t sp_before_, sp_after_;                 \
        STACK_POINTER(sp_before_);                       \
        int32_t result_ = zeb.name(__VA_ARGS__);         \
        STACK_POINTER(sp_after_);                        \
        check_stack("ZEB" #name, sp_before_, sp_after_); \
        result_;                                         \
    })

#if !defined(_WIN64)
static int32_t __cdecl leaves_its_argument(int32_t value) { return value; }

/* The watch itself must see a callee that does not pop its arguments. */
static void stack_watch_sees_a_wrong_convention(void)
{
    int32_t(__stdcall * wrong)(int32_t) =
        (int32_t(__stdcall*)(int32_t))(void (*)(void))leaves_its_argument;
    uintptr_t before, after;
    STACK_POINTER(before);
    int32_t result = wrong(7);
    STACK_POINTER(after);
    check(result == 7 && after - before == (uintptr_t)-4,
          "the stack watch did not see a callee leaving 4 bytes (moved by %ld)",
          (long)(after - before));
}
#endif

/* ---- Guarded out-parameters ------------------------------------------- */

#define GUARD_INT ((int32_t)0x5A5A5A5A)
static const double guard_double = -12345.678;

/* An int32_t out-parameter is slot [1]; [0] and [2] must stay untouched. */
static void guard_ints(int32_t slots[3]) { slots[0] = slots[1] = slots[2] = GUARD_INT; }

static int guards_intact(const int32_t slots[3])
{
    return slots[0] == GUARD_INT && slots[2] == GUARD_INT;
}

/* ---- The simulated devices (ZEB_SIM=default) -------------------------- */

static const struct camera {
    const char *name, *serial, *model;
    int32_t firmware;
    int32_t array[4], visible[4];
    double pixel;
} cameras[] = {
    /* In the order ZEBList names them. */
    {"zebpro0", "ZP02-0001", "ZP-1600", 0x0150, {0, 0, 1564, 1032}, {14, 4, 1550, 1028}, 20.0},
    {"zebpro1", "ZP02-0002", "ZP-0400", 0x0210, {0, 0, 796, 520}, {14, 4, 782, 516}, 20.0},
    {"zebcam0", "ZC10-0001", "ZC-3200", 0x0220, {0, 0, 2267, 1510}, {46, 34, 2230, 1506}, 6.8},
};
#define CAMERA_COUNT 3
/* Listing by port walks the USB devices in the order they are attached. */
static const int by_port_order[CAMERA_COUNT] = {2, 0, 1};

/* ---- Loading ---------------------------------------------------------- */

static FARPROC addresses[sizeof exports / sizeof exports[0]];

/* Every export must be there; all missing names are reported. */
static int find_exports(HMODULE dll)
{
    int missing = 0;
    for (int i = 0; i < EXPORT_COUNT; ++i) {
        addresses[i] = GetProcAddress(dll, exports[i].exported);
        check(addresses[i] != NULL, "GetProcAddress(\"%s\") found nothing (%s)",
              exports[i].exported, exports[i].section);
        missing += addresses[i] == NULL;
    }
    return missing == 0;
}

static void* address_of(const char* plain_name)
{
    for (int i = 0; i < EXPORT_COUNT; ++i)
        if (strcmp(exports[i].name, plain_name) == 0)
            return (void*)addresses[i];
    check(0, "%s is not in the export list", plain_name);
    return NULL;
}

#define BIND(name) (*(void**)& zeb.name = address_of("ZEB" #name), zeb.name != NULL)

static int bind_functions(void)
{
    return BIND(LibAttach) & BIND(LibDetach) & BIND(GetLibVersion) & BIND(List) & BIND(FreeList) &
           BIND(CreateList) & BIND(DeleteList) & BIND(ListFirst) & BIND(ListNext) & BIND(Open) &
           BIND(Close) & BIND(GetModel) & BIND(GetSerialString) & BIND(GetFWRevision) &
           BIND(GetArrayArea) & BIND(GetVisibleArea) & BIND(GetPixelSize);
}

/* ---- Driving the API -------------------------------------------------- */

static void check_version(void)
{
    const char* expected = "Software Development Library for Windows " ZEB_VERSION_TEXT;
    char buffer[64];
    check_result("ZEBGetLibVersion", CALL(GetLibVersion, buffer, sizeof buffer), 0);
    check_text("the library version", buffer, expected);
    check_result("ZEBGetLibVersion into 10 bytes", CALL(GetLibVersion, buffer, 10),
                 ZEB_ERR_TOO_LONG);
}

/* ZEBList(domain) names the cameras in `order` as "key;model". */
static void check_list(zeb_domain domain, const int order[CAMERA_COUNT], int by_serial)
{
    char** list = NULL;
    char what[64];
    snprintf(what, sizeof what, "ZEBList(0x%04lx)", (unsigned long)domain);
    check_result(what, CALL(List, domain, &list), 0);
    if (!list) {
        check(0, "%s gave no list", what);
        return;
    }
    int n = 0;
    for (; list[n]; ++n) {
        if (n >= CAMERA_COUNT) {
            check(0, "%s names more than %d devices", what, CAMERA_COUNT);
            break;
        }
        const struct camera* c = &cameras[order[n]];
        char expected[64];
        snprintf(expected, sizeof expected, "%s;%s", by_serial ? c->serial : c->name, c->model);
        snprintf(what, sizeof what, "entry %d of ZEBList(0x%04lx)", n, (unsigned long)domain);
        check_text(what, list[n], expected);
    }
    check(n == CAMERA_COUNT, "ZEBList(0x%04lx) named %d devices, expected %d",
          (unsigned long)domain, n, CAMERA_COUNT);
    check_result("ZEBFreeList", CALL(FreeList, list), 0);
}

static void check_area(const char* what, zeb_handle h, const int32_t expected[4], int visible)
{
    int32_t corner[4][3];
    for (int i = 0; i < 4; ++i)
        guard_ints(corner[i]);
    int32_t result =
        visible
            ? CALL(GetVisibleArea, h, &corner[0][1], &corner[1][1], &corner[2][1], &corner[3][1])
            : CALL(GetArrayArea, h, &corner[0][1], &corner[1][1], &corner[2][1], &corner[3][1]);
    check_result(what, result, 0);
    for (int i = 0; i < 4; ++i) {
        check(corner[i][1] == expected[i], "%s: coordinate %d is %ld, expected %ld", what, i,
              (long)corner[i][1], (long)expected[i]);
        check(guards_intact(corner[i]), "%s wrote outside coordinate %d", what, i);
    }
}

static void check_pixel_size(const struct camera* c, zeb_handle h)
{
    double width[3] = {guard_double, 0, guard_double};
    double height[3] = {guard_double, 0, guard_double};
    check_result("ZEBGetPixelSize", CALL(GetPixelSize, h, &width[1], &height[1]), 0);
    /* The camera reports single-precision floats. */
    check(fabs(width[1] - c->pixel) < 1e-5 && fabs(height[1] - c->pixel) < 1e-5,
          "%s: pixel size %g x %g, expected %g x %g", c->name, width[1], height[1], c->pixel,
          c->pixel);
    check(width[0] == guard_double && width[2] == guard_double && height[0] == guard_double &&
              height[2] == guard_double,
          "%s: ZEBGetPixelSize wrote outside its doubles", c->name);
}

/* What an open camera tells about itself. */
static void check_identity(const struct camera* c, zeb_handle h)
{
    char text[64], what[64];
    check_result("ZEBGetModel", CALL(GetModel, h, text, sizeof text), 0);
    snprintf(what, sizeof what, "the model of %s", c->name);
    check_text(what, text, c->model);
    check_result("ZEBGetSerialString", CALL(GetSerialString, h, text, sizeof text), 0);
    snprintf(what, sizeof what, "the serial number of %s", c->name);
    check_text(what, text, c->serial);

    int32_t revision[3];
    guard_ints(revision);
    check_result("ZEBGetFWRevision", CALL(GetFWRevision, h, &revision[1]), 0);
    check(revision[1] == c->firmware, "%s: firmware 0x%04lx, expected 0x%04lx", c->name,
          (long)revision[1], (long)c->firmware);
    check(guards_intact(revision), "%s: ZEBGetFWRevision wrote outside its int32_t", c->name);

    check_area("ZEBGetArrayArea", h, c->array, 0);
    check_area("ZEBGetVisibleArea", h, c->visible, 1);
    check_pixel_size(c, h);
}

/* Every camera open at once by name, then each by serial number. */
static void check_cameras(void)
{
    zeb_handle handles[CAMERA_COUNT];
    for (int i = 0; i < CAMERA_COUNT; ++i) {
        handles[i] = -1;
        char what[64];
        snprintf(what, sizeof what, "ZEBOpen(%s)", cameras[i].name);
        check_result(what, CALL(Open, &handles[i], cameras[i].name, 0x0102), 0);
        check(handles[i] >= 0 && handles[i] < ZEB_MAX_DEVICES, "%s gave handle %ld", what,
              (long)handles[i]);
        for (int j = 0; j < i; ++j)
            check(handles[i] != handles[j], "%s gave the handle of %s", what, cameras[j].name);
    }
    for (int i = 0; i < CAMERA_COUNT; ++i)
        if (handles[i] >= 0) {
            check_identity(&cameras[i], handles[i]);
            check_result("ZEBClose", CALL(Close, handles[i]), 0);
        }

    for (int i = 0; i < CAMERA_COUNT; ++i) {
        const struct camera* c = &cameras[by_port_order[i]];
        zeb_handle h = -1;
        char what[64];
        snprintf(what, sizeof what, "ZEBOpen(%s, 0x8102)", c->serial);
        check_result(what, CALL(Open, &h, c->serial, 0x8102), 0);
        if (h < 0)
            continue;
        char model[64];
        check_result("ZEBGetModel", CALL(GetModel, h, model, sizeof model), 0);
        snprintf(what, sizeof what, "the model of %s", c->serial);
        check_text(what, model, c->model);
        check_result("ZEBClose", CALL(Close, h), 0);
    }

    /* Handles no longer (or never) open are refused. */
    char text[16];
    int32_t value[4];
    double size[2];
    check_result("ZEBClose of a closed handle", CALL(Close, handles[0]), ZEB_ERR_INVALID);
    check_result("ZEBGetModel of a closed handle", CALL(GetModel, handles[1], text, sizeof text),
                 ZEB_ERR_INVALID);
    check_result("ZEBGetFWRevision(-1)", CALL(GetFWRevision, -1, &value[0]), ZEB_ERR_INVALID);
    check_result("ZEBGetArrayArea(32)",
                 CALL(GetArrayArea, ZEB_MAX_DEVICES, &value[0], &value[1], &value[2], &value[3]),
                 ZEB_ERR_INVALID);
    check_result("ZEBGetPixelSize(99)", CALL(GetPixelSize, 99, &size[0], &size[1]),
                 ZEB_ERR_INVALID);
}

/* The process-wide list: ZEBCreateList, then a walk to its end. */
static void check_list_walk(void)
{
    check_result("ZEBCreateList(0x0102)", CALL(CreateList, 0x0102), 0);
    zeb_domain domain = 0;
    char file[32], model[32];
    for (int i = 0; i <= CAMERA_COUNT; ++i) {
        int32_t result = i == 0 ? CALL(ListFirst, &domain, file, sizeof file, model, sizeof model)
                                : CALL(ListNext, &domain, file, sizeof file, model, sizeof model);
        const char* what = i == 0 ? "ZEBListFirst" : "ZEBListNext";
        if (i == CAMERA_COUNT) {
            check_result(what, result, ZEB_ERR_NO_MORE);
            check(domain == 0 && file[0] == 0 && model[0] == 0,
                  "the end of the list gave domain 0x%04lx, \"%s\", \"%s\"", (unsigned long)domain,
                  file, model);
            break;
        }
        check_result(what, result, 0);
        check(domain == 0x0102, "list entry %d has domain 0x%04lx", i, (unsigned long)domain);
        check_text("the list entry's name", file, cameras[i].name);
        check_text("the list entry's model", model, cameras[i].model);
    }
    check_result("ZEBDeleteList", CALL(DeleteList), 0);
}

int main(int argc, char** argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    const char* path = argc > 1 ? argv[1] : "libzeb.dll";
    /* The built-in simulated devices; read by the DLL once it is loaded. */
    _putenv("ZEB_SIM=default");

    HMODULE dll = LoadLibraryA(path);
    if (!dll) {
        printf("FAIL: LoadLibraryA(\"%s\") failed, error %lu\n", path, GetLastError());
        return 1;
    }
    char loaded[MAX_PATH] = "";
    GetModuleFileNameA(dll, loaded, sizeof loaded);
    printf("Loaded %s (%d-bit)\n", loaded, (int)(8 * sizeof(void*)));

    if (find_exports(dll) && bind_functions()) {
#if !defined(_WIN64)
        stack_watch_sees_a_wrong_convention();
#endif
        check_result("ZEBLibAttach", CALL(LibAttach), 0);
        check_version();
        static const int listed_order[CAMERA_COUNT] = {0, 1, 2};
        check_list(ZEB_IFACE_USB | ZEB_TYPE_CAMERA, listed_order, 0);
        check_list(ZEB_IFACE_USB | ZEB_TYPE_CAMERA | ZEB_DOMAIN_BY_PORT, by_port_order, 1);
        check_cameras();
        check_list_walk();
        check_result("ZEBLibDetach", CALL(LibDetach), 0);
    }
    FreeLibrary(dll);

    if (failures) {
        printf("FAIL: %d of %d checks failed (%s)\n", failures, checks, loaded);
        return 1;
    }
    printf("PASS: %d exports found, %d checks (%s)\n", EXPORT_COUNT, checks, loaded);
    return 0;
}
