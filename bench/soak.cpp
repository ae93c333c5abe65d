// Soak: thousands of open -> expose -> download -> close cycles on each
// camera family (product 10, product 2, parallel port), on small simulated
// cameras with a fast clock (bench/soak_cameras.json), through the public
// API as any program drives a camera.  What it shows (docs/reliability.md):
//
// - the process's resident memory after the last cycle has grown by no more
//   than a bound (1 MiB) over its level after the warm-up cycles (less is
//   no fault: the system may page some of it out meanwhile);
// - the library holds no more tracked blocks after each cycle than before
//   the first: nothing a cycle allocates outlives its close (the tracked
//   allocator would hand such a block back at ZEBLibDetach, out of sight of
//   leak checkers, while the list grew for as long as the program ran);
// - ZEBLibDetach hands back every tracked block, also with cameras left open
//   in the middle of an exposure.
//
// It prints its figures and exits 1 when a bound is broken or a cycle
// fails, 2 for a wrong command line.  Under valgrind (scripts/soak) the same
// cycles show that nothing leaks; the resident-memory bound is then left out
// (--no-rss-bound), since valgrind's own memory is part of it.
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "libzeb/base/memory.h"
#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"

namespace {

struct Family {
    const char* label;   // as the figures name it
    const char* option;  // as --families names it
    const char* device;
    zeb_domain domain;
};

const Family families[] = {
    {"product 10", "product10", "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA},
    {"product 2", "product2", "zebpro0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA},
    {"parallel port", "parallel", "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA},
};

struct Options {
    long cycles = 10000;
    long warmup = 100;
    long rss_bound_kib = 1024;  // negative: not checked
    std::vector<const Family*> families;
    std::string description = ZEB_SOAK_DESCRIPTION;
};

// Resident memory of this process, bytes (Linux: /proc/self/statm).
long long resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Bytes the C library's allocator has handed out and not had back (0 under
// valgrind, whose allocator the C library's statistics do not see).
long long heap_in_use() { return (long long)mallinfo2().uordblks; }

uint32_t tracked_blocks() { return zeb_mem_get_stats().count; }

std::string kib(long long bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / 1024.0);
    return text;
}

std::string signed_kib(long long bytes)
{
    if (bytes == 0)
        return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", bytes / 1024.0);
    return text;
}

// What went wrong, with the library's text for the error.
bool failed(const Family& f, long cycle, const char* what, int32_t error)
{
    char text[ZEB_EXT_ERROR_TEXT_SIZE] = {};
    ZEBGetErrorText(error, text, sizeof text);
    std::fprintf(stderr, "soak: %s, cycle %ld: %s failed: %d (%s)\n", f.label, cycle, what,
                 int(error), text);
    return false;
}

// Waits until the exposure is over: no time left and the camera (where it
// reports its state) idle or holding the image.  A camera that has not
// finished a few milliseconds' exposure after ten seconds has stopped.
int32_t wait_for_image(zeb_handle camera)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        int32_t remaining = 0;
        uint32_t state = ZEB_CAMERA_STATUS_UNKNOWN;
        if (int32_t error = ZEBGetExposureStatus(camera, &remaining))
            return error;
        if (int32_t error = ZEBGetDeviceStatus(camera, &state))
            return error;
        const bool reports = state != ZEB_CAMERA_STATUS_UNKNOWN;
        if (remaining <= 0 && (!reports || (state & ZEB_CAMERA_DATA_READY) ||
                               (state & ZEB_CAMERA_STATUS_MASK) == ZEB_CAMERA_STATUS_IDLE))
            return 0;
        if (std::chrono::steady_clock::now() > limit)
            return ZEB_ERR_IO;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Opens the camera, takes one small frame and reads it, closes.  Cycles
// alternate between light frames unbinned and dark frames binned 2 x 2, so
// both ways through each family's readout come round.
bool cycle(const Family& f, long n, std::vector<uint16_t>& pixels)
{
    zeb_handle camera = -1;
    if (int32_t error = ZEBOpen(&camera, f.device, f.domain))
        return failed(f, n, "ZEBOpen", error);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t error = ZEBGetVisibleArea(camera, &left, &top, &right, &bottom);
    if (error) {
        ZEBClose(camera);
        return failed(f, n, "ZEBGetVisibleArea", error);
    }
    const int32_t bin = n % 2 ? 2 : 1;
    const int32_t columns = 32 / bin, rows = 24 / bin;
    const int32_t x = left + 2, y = top + 2;
    const char* step = "the settings";
    if (!(error = ZEBControlShutter(camera, ZEB_SHUTTER_CLOSE)) &&
        !(error =
              ZEBSetFrameType(camera, bin == 1 ? ZEB_FRAME_TYPE_NORMAL : ZEB_FRAME_TYPE_DARK)) &&
        !(error = ZEBSetHBin(camera, bin)) && !(error = ZEBSetVBin(camera, bin)) &&
        !(error = ZEBSetImageArea(camera, x, y, x + columns, y + rows)) &&
        !(error = ZEBSetExposureTime(camera, 5))) {
        step = "ZEBExposeFrame";
        if (!(error = ZEBExposeFrame(camera))) {
            step = "waiting for the image";
            error = wait_for_image(camera);
        }
    }
    for (int32_t r = 0; !error && r < rows; ++r) {
        step = "ZEBGrabRow";
        uint16_t* row = pixels.data();
        std::fill(row, row + columns, uint16_t(0));
        error = ZEBGrabRow(camera, row, columns);
        // A row whose data did not arrive reads as zeros; a camera never
        // reads a whole row of zeros above its bias.
        if (!error && std::all_of(row, row + columns, [](uint16_t v) { return v == 0; })) {
            step = "a row with data";
            error = ZEB_ERR_IO;
        }
    }
    const int32_t closed = ZEBClose(camera);
    if (error)
        return failed(f, n, step, error);
    if (closed)
        return failed(f, n, "ZEBClose", closed);
    return true;
}

struct Figures {
    long long rss_warm = 0, rss_end = 0;
    long long heap_warm = 0, heap_end = 0;
    uint32_t blocks_at_start = 0;  // before the first open
    uint32_t blocks_most = 0;      // after a cycle, the most
    long grew_at = -1;             // first cycle after which more were held
    uint32_t blocks_before_detach = 0, blocks_after_detach = 0;
    double seconds_per_cycle = 0;
};

// One family: attach, warm up, the counted cycles, detach.
bool soak(const Family& f, const Options& o, Figures& out)
{
    std::vector<uint16_t> pixels(64);
    ZEBLibAttach();
    out.blocks_at_start = out.blocks_most = tracked_blocks();
    // Tracked blocks need no warm-up: every cycle must give back what it took.
    auto note_blocks = [&](long n) {
        const uint32_t held = tracked_blocks();
        if (held > out.blocks_at_start && out.grew_at < 0)
            out.grew_at = n;
        out.blocks_most = std::max(out.blocks_most, held);
    };
    for (long n = 0; n < o.warmup; ++n) {
        if (!cycle(f, n + 1, pixels))
            return false;
        note_blocks(n);
    }
    out.rss_warm = resident_bytes();
    out.heap_warm = heap_in_use();
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < o.cycles; ++n) {
        if (!cycle(f, o.warmup + n + 1, pixels))
            return false;
        note_blocks(o.warmup + n);
        if ((n + 1) % 1000 == 0)
            std::fprintf(stderr, "soak: %s: %ld cycles\n", f.label, n + 1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    out.seconds_per_cycle = o.cycles ? took.count() / double(o.cycles) : 0;
    out.rss_end = resident_bytes();
    out.heap_end = heap_in_use();
    out.blocks_before_detach = tracked_blocks();
    ZEBLibDetach();
    out.blocks_after_detach = tracked_blocks();
    return true;
}

// Every camera opened and left in the middle of an exposure, a device list
// and a log file named, then ZEBLibDetach without closing anything: it
// closes the cameras and hands back every tracked block.  The exposures
// last five simulated hours, so none has ended by then however slowly this runs
// (under valgrind): what the simulator keeps afterwards is then the same
// from run to run.
bool detach_with_cameras_open(const Options& o, uint32_t& held, uint32_t& after)
{
    ZEBLibAttach();
    ZEBSetDebugLevel("/dev/null", ZEB_LOG_FAIL);
    bool ok = true;
    for (const Family* f : o.families) {
        zeb_handle camera = -1;
        int32_t error = ZEBOpen(&camera, f->device, f->domain);
        if (!error && !(error = ZEBSetExposureTime(camera, 5 * 3600 * 1000)))
            error = ZEBExposeFrame(camera);
        if (error)
            ok = failed(*f, 0, "opening and exposing before detach", error);
    }
    char** list = nullptr;
    ZEBCreateList(ZEB_IFACE_USB | ZEB_TYPE_CAMERA);
    if (ZEBList(ZEB_IFACE_USB | ZEB_TYPE_CAMERA, &list) == 0)
        ZEBFreeList(list);
    held = tracked_blocks();
    ZEBLibDetach();
    after = tracked_blocks();
    return ok;
}

bool parse_number(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && !*end;
}

const char usage[] =
    "usage: soak [--cycles N] [--warmup N] [--rss-bound KIB | --no-rss-bound]\n"
    "            [--families product10,product2,parallel] [--description FILE.json]\n";

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (a == "--no-rss-bound") {
            o.rss_bound_kib = -1;
            continue;
        }
        if (!value)
            return false;
        if (a == "--cycles" && parse_number(value, n) && n >= 0)
            o.cycles = n;
        else if (a == "--warmup" && parse_number(value, n) && n >= 0)
            o.warmup = n;
        else if (a == "--rss-bound" && parse_number(value, n) && n >= 0)
            o.rss_bound_kib = n;
        else if (a == "--description")
            o.description = value;
        else if (a == "--families") {
            std::string names = std::string(value) + ",";
            for (size_t at = 0, comma; (comma = names.find(',', at)) != std::string::npos;
                 at = comma + 1) {
                const std::string name = names.substr(at, comma - at);
                const Family* f = nullptr;
                for (const Family& g : families)
                    if (name == g.option)
                        f = &g;
                if (!f)
                    return false;
                o.families.push_back(f);
            }
        } else
            return false;
        ++i;
    }
    if (o.families.empty())
        for (const Family& f : families)
            o.families.push_back(&f);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The simulated cameras, before the library's first call looks.
    setenv("ZEB_SIM", o.description.c_str(), 1);

    std::printf("Soak: %ld cycles per camera family after %ld warm-up cycles (%s)\n", o.cycles,
                o.warmup, o.description.c_str());
    if (o.rss_bound_kib >= 0)
        std::printf(
            "Bound: resident memory after the last cycle at most %ld KiB above its level "
            "after the warm-up\n",
            o.rss_bound_kib);
    else
        std::printf("Resident memory not checked (--no-rss-bound)\n");
    bool ok = true;
    for (const Family* f : o.families) {
        Figures g;
        if (!soak(*f, o, g)) {
            ZEBLibDetach();
            ok = false;
            continue;
        }
        const long long change = g.rss_end - g.rss_warm;
        std::printf("\n%s (%s): %ld cycles, %.3f ms a cycle\n", f->label, f->device, o.cycles,
                    g.seconds_per_cycle * 1000);
        // Under valgrind the process's memory is mostly valgrind's own.
        if (o.rss_bound_kib >= 0)
            std::printf(
                "  resident memory  %s KiB after the warm-up, %s KiB after the last cycle: "
                "%s KiB\n",
                kib(g.rss_warm).c_str(), kib(g.rss_end).c_str(), signed_kib(change).c_str());
        if (g.heap_warm || g.heap_end)
            std::printf(
                "  heap in use      %s KiB after the warm-up, %s KiB after the last cycle: "
                "%s KiB\n",
                kib(g.heap_warm).c_str(), kib(g.heap_end).c_str(),
                signed_kib(g.heap_end - g.heap_warm).c_str());
        std::printf(
            "  tracked blocks   %u before the first open, at most %u after a cycle; "
            "%u before ZEBLibDetach, %u after\n",
            g.blocks_at_start, g.blocks_most, g.blocks_before_detach, g.blocks_after_detach);
        if (o.rss_bound_kib >= 0 && change > o.rss_bound_kib * 1024LL) {
            std::printf("  FAILED: resident memory grew by %s KiB (bound %ld KiB)\n",
                        signed_kib(change).c_str(), o.rss_bound_kib);
            ok = false;
        }
        if (g.grew_at >= 0) {
            std::printf(
                "  FAILED: the library held more tracked blocks after cycle %ld than "
                "before the first open (cycles counted from 1, the warm-up's first)\n",
                g.grew_at + 1);
            ok = false;
        }
        if (g.blocks_after_detach != 0) {
            std::printf("  FAILED: tracked blocks left after ZEBLibDetach\n");
            ok = false;
        }
    }

    uint32_t held = 0, after = 0;
    if (!detach_with_cameras_open(o, held, after))
        ok = false;
    std::printf(
        "\nZEBLibDetach with every camera open and exposing, a device list and a log "
        "file: %u tracked blocks before, %u after\n",
        held, after);
    if (after != 0 || held == 0) {
        std::printf("  FAILED: ZEBLibDetach did not hand back every tracked block\n");
        ok = false;
    }
    std::printf("\n%s\n", ok ? "Soak: every bound held" : "Soak: FAILED");
    return ok ? 0 : 1;
}
