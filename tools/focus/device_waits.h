// Waiting on devices through the public API: for a camera's exposure to
// end, for a focuser's or filter wheel's motion to end.  The front ends
// share them, so when a device is done, and when it has stopped answering,
// is known in one place.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <libzeb.h>

namespace focus {

// How a wait ended.
enum class WaitEnd {
    done,     // the device finished
    stopped,  // the caller asked to stop
    failed,   // a call failed: `error`, and what it asked
    stalled,  // the device showed no change for the stall limit
};

struct WaitResult {
    WaitEnd end = WaitEnd::done;
    int error = 0;          // failed: the library's error number
    const char* call = "";  // failed: what it asked ("read the exposure status")
    int32_t remaining = 0;  // the last the device told: milliseconds or steps to go
};

// What the caller does between looks.
struct WaitWatch {
    std::function<bool()> stop;                   // asked before each look; none: never
    std::function<void(int32_t remaining)> seen;  // told after each look that is not the end
};

// Polls `camera` until the exposure it was started on is over: no time
// left and, where the camera reports its state, idle or holding the image.
// Looks every 100 ms while more than a second is left, then every
// `close_every`.  A camera that shows no change for a minute has stalled.
// The exposure is left as it is: stopped or stalled, the caller cancels it.
WaitResult wait_for_exposure(zeb_handle camera, const WaitWatch& watch,
                             std::chrono::milliseconds close_every);

// Polls a focuser or filter wheel until the motion it started has ended:
// neither moving nor homing, and no steps to go.  Looks every `every`.
// With a stall limit, a device whose steps to go do not change for that
// long has stalled; without, it is followed for as long as it takes.
WaitResult wait_for_motion(zeb_handle device, const WaitWatch& watch,
                           std::chrono::milliseconds every,
                           std::chrono::seconds stall_limit = std::chrono::seconds::zero());

}  // namespace focus
