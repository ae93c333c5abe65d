/*
 * Installs a handler for the library's lock waits and keeps the outcome of those waits in one
 * file-level record. watch_device_waits resets the record and registers on_wait, which the library
 * calls every 200 ms while another process holds the device, and again once the lock comes.
 * on_wait announces each wait once, catches Ctrl-C only while waiting, and returns 1 to make the
 * library give up when interrupted or out of time. gave_up_waiting and interrupted_waiting read
 * the record afterwards.
 */
#include "tools/zeb/device_wait.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <libzeb_ext.h>

#include "tools/zeb/interrupt.h"

namespace cli {
namespace {

// How often the library asks, and after how long zeb first speaks.
constexpr int32_t ask_every_ms = 200;
constexpr int32_t say_after_ms = 1000;

struct Waits {
    double limit_seconds = -1;
    bool gave_up = false;
    bool interrupted = false;
    bool told = false;  // the present wait was announced
};
Waits waits;

// "zebcam0" for the device file "\\.\zebcam0"; other paths as they are.
std::string device_name(const char* path)
{
    static const char prefix[] = "\\\\.\\";
    return std::strncmp(path, prefix, sizeof prefix - 1) == 0 ? path + sizeof prefix - 1 : path;
}

int32_t ZEBAPI on_wait(const char* path, int32_t waited_ms, int32_t state, void*)
{
    if (state != ZEB_EXT_LOCK_WAITING) {  // the lock came
        waits.told = false;
        catch_interrupts_while(false);
        return 0;
    }
    // A negative limit never runs out; a limit of 2.5 ends the wait at 2500 ms.
    const bool out_of_time = waits.limit_seconds >= 0 && waited_ms >= waits.limit_seconds * 1000;
    if (!waits.told && (waited_ms >= say_after_ms || out_of_time)) {
        waits.told = true;
        char limit[64] = "";
        if (waits.limit_seconds >= 0)
            std::snprintf(limit, sizeof limit, "; giving up after %g s", waits.limit_seconds);
        std::fprintf(stderr,
                     "zeb: %s is in use by another process; waiting for it (Ctrl-C to stop%s)\n",
                     device_name(path).c_str(), limit);
        std::fflush(stderr);
        catch_interrupts_while(true);
    }
    if (!interrupted() && !out_of_time)
        return 0;
    waits.gave_up = true;
    // Once set it stays set, so a later wait ended by the timeout does not clear an earlier
    // Ctrl-C.
    waits.interrupted = waits.interrupted || interrupted();
    waits.told = false;
    catch_interrupts_while(false);
    return 1;
}

}  // namespace

void watch_device_waits(double limit_seconds)
{
    waits = Waits{};
    waits.limit_seconds = limit_seconds;
    ZEBSetLockWaitHandler(on_wait, ask_every_ms, nullptr);
}

bool gave_up_waiting() { return waits.gave_up; }

bool interrupted_waiting() { return waits.interrupted; }

}  // namespace cli
