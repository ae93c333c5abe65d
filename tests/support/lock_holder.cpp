// Helper program of the lock tests: opens a simulated device and uses its lock
//   lock_holder <description.json> <device> take-turns <file> <rounds>
//       logs "begin"/"end" lines of each turn to <file> while holding the lock
//   lock_holder <description.json> <device> hold <ready-file>
//       takes the lock, creates <ready-file>, and never lets go
//   lock_holder <description.json> <device> hold-until <ready-file> <release-file>
//       takes the lock, creates <ready-file>, and lets go (and ends) once
//       <release-file> exists
//   lock_holder <description.json> <device> probe
//       exits 0 when the lock is free (taken and let go at once), 6 when
//       another holds it (given up after a fifth of a second)
// The description may also be "default", the built-in devices.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"
#include "sim/sim.h"

static void append(const std::string& file, const std::string& line)
{
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}

// A wait for the lock ends at the first word.
static int32_t ZEBAPI give_up(const char*, int32_t, int32_t, void*) { return 1; }

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    std::string error;
    if (!sim::configure(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    ZEBLibAttach();
    zeb_handle h = -1;
    if (ZEBOpen(&h, argv[2], ZEB_IFACE_USB | ZEB_TYPE_RAW) != 0)
        return 4;
    const std::string mode = argv[3];
    if (mode == "take-turns" && argc == 6) {
        for (int i = 0, rounds = std::atoi(argv[5]); i < rounds; ++i) {
            if (ZEBLockDevice(h) != 0)
                return 5;
            append(argv[4], "child begin");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            append(argv[4], "child end");
            ZEBUnlockDevice(h);
        }
    } else if (mode == "hold") {
        if (ZEBLockDevice(h) != 0)
            return 5;
        append(argv[4], "locked");
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    } else if (mode == "hold-until" && argc == 6) {
        if (ZEBLockDevice(h) != 0)
            return 5;
        append(argv[4], "locked");
        while (!std::ifstream(argv[5]))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ZEBUnlockDevice(h);
    } else if (mode == "probe" && argc == 4) {
        ZEBSetLockWaitHandler(give_up, 200, nullptr);
        const int error = ZEBLockDevice(h);
        if (error == ZEB_EXT_ERR_BUSY)
            return 6;
        if (error != 0)
            return 5;
        ZEBUnlockDevice(h);
    } else {
        return 2;
    }
    ZEBClose(h);
    ZEBLibDetach();
    return 0;
}
