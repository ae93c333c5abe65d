// Helper program of the sharing tests: a camera used by a program of its
// own.
//   camera_user <simulation> <camera> mode-names <mode> <name> <rounds>
//       asks the camera for the name of readout mode <mode> <rounds> times;
//       exits 0 when every answer was <name>, 1 otherwise (each wrong
//       answer on standard error)
//   camera_user <simulation> <device file> hold-file <ready-file>
//       opens the device file (without sharing), creates <ready-file> and
//       keeps the file open until it is killed
// <simulation> is what ZEB_SIM would say ("default", a file, "service:...").
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fstream>

#include "libzeb/include/libzeb.h"
#include "platform/platform.h"
#include "sim/sim.h"

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    std::string error;
    if (!sim::configure(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    if (argc == 5 && std::string(argv[3]) == "hold-file") {
        const zp::device_handle file =
            zp::open_device(argv[2], zp::access_read | zp::access_write, zp::share_none);
        if (file == zp::invalid_device)
            return 4;
        std::ofstream(argv[4]) << "held\n";
        for (;;)
            zp::sleep_ms(1000);
    }
    if (argc != 7 || std::string(argv[3]) != "mode-names")
        return 2;
    ZEBLibAttach();
    zeb_handle h = -1;
    if (ZEBOpen(&h, argv[2], ZEB_IFACE_USB | ZEB_TYPE_CAMERA) != 0)
        return 4;
    const int mode = std::atoi(argv[4]);
    const std::string expected = argv[5];
    int wrong = 0;
    for (int round = 0, rounds = std::atoi(argv[6]); round < rounds; ++round) {
        char name[64] = {};
        const int result = ZEBGetCameraModeString(h, mode, name, sizeof name);
        if (result != 0 || name != expected) {
            std::fprintf(stderr, "round %d: %d \"%s\"\n", round, result, name);
            ++wrong;
        }
    }
    ZEBClose(h);
    ZEBLibDetach();
    return wrong == 0 ? 0 : 1;
}
