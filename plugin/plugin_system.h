// What the plug-in asks of the system besides the device library: the tick
// count (the fast-readout deadline), the C library's clock (the relay
// deadlines), the platform family (which parallel ports to offer) and the
// exposure worker's pauses.  In one place so that a test can stand a clock, a
// family and pauses of its own in for the system's.
#pragma once

#include <cstdint>

struct PlugInSystem {
    uint32_t (*tick_count)();                 // milliseconds, wraps
    int32_t (*clock_ms)();                    // milliseconds since the process started
    int (*platform_id)();                     // 1: the Windows 95 family
    void (*sleep_ms)(uint32_t milliseconds);  // the worker's pauses
};

// The services in use.
const PlugInSystem& System();
// Puts `system` in place of the system's own (none: the system's again).
// Only while no plug-in object runs a worker.
void SetPlugInSystem(const PlugInSystem* system);
