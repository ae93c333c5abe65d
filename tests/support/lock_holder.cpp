// Helper program of the lock tests: opens a simulated device and uses its lock
//   lock_holder <description.json> <device> take-turns <file> <rounds>
//       logs "begin"/"end" lines of each turn to <file> while holding the lock
//   lock_holder <description.json> <device> hold <ready-file>
//       takes the lock, creates <ready-file>, and never lets go
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "libzeb/include/libzeb.h"
#include "sim/sim.h"

static void append(const std::string& file, const std::string& line)
{
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}

int main(int argc, char** argv)
{
    if (argc < 5)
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
    } else {
        return 2;
    }
    ZEBClose(h);
    ZEBLibDetach();
    return 0;
}
