/*
 * Polls devices through the library until they finish, the caller asks to stop, a call fails, or
 * the readings stop changing. Each loop asks watch.stop first, then reads the device, decides
 * whether it is done, and tracks when a reading last changed to detect a stall. It then reports
 * the reading to watch.seen and sleeps. The result carries the last value read, so the caller can
 * tell how far the device got.
 */
#include "tools/focus/device_waits.h"

#include <thread>

namespace focus {
namespace {

using clock = std::chrono::steady_clock;

// Keeps the error number and what was asked, so the caller can name the call that broke.
WaitResult failed(const char* call, int error, int32_t remaining)
{
    return {WaitEnd::failed, error, call, remaining};
}

}  // namespace

WaitResult wait_for_exposure(zeb_handle camera, const WaitWatch& watch,
                             std::chrono::milliseconds close_every)
{
    // A camera that shows no change for this long has stopped working.
    const auto stall_limit = std::chrono::seconds(60);
    // These start values make the first real reading count as a change; the stall clock starts at
    // the call either way.
    int32_t last_remaining = -1;
    uint32_t last_state = ZEB_CAMERA_STATUS_UNKNOWN;
    auto last_change = clock::now();
    for (;;) {
        if (watch.stop && watch.stop())
            return {WaitEnd::stopped, 0, "", last_remaining};
        int32_t remaining = 0;
        if (const int error = ZEBGetExposureStatus(camera, &remaining))
            return failed("read the exposure status", error, last_remaining);
        // Cameras without a state word report ZEB_CAMERA_STATUS_UNKNOWN; an
        // error is a camera that did not answer.
        uint32_t state = ZEB_CAMERA_STATUS_UNKNOWN;
        if (const int error = ZEBGetDeviceStatus(camera, &state))
            return failed("read the device status", error, remaining);
        const bool reports = state != ZEB_CAMERA_STATUS_UNKNOWN;
        const uint32_t phase = state & ZEB_CAMERA_STATUS_MASK;
        // No time left is not enough when the camera reports a state: it must also hold the data
        // or be idle. A camera without a state word is done on time alone.
        if (remaining <= 0 &&
            (!reports || (state & ZEB_CAMERA_DATA_READY) || phase == ZEB_CAMERA_STATUS_IDLE))
            return {WaitEnd::done, 0, "", remaining};
        // A change in either the time left or the state restarts the stall clock. A camera that
        // sits at 0 ms in a busy state for over 60 s ends as stalled.
        if (remaining != last_remaining || state != last_state) {
            last_remaining = remaining;
            last_state = state;
            last_change = clock::now();
        } else if (clock::now() - last_change > stall_limit) {
            return {WaitEnd::stalled, 0, "", remaining};
        }
        if (watch.seen)
            watch.seen(remaining);
        // With 5000 ms left it looks every 100 ms; with 800 ms left it looks every close_every, so
        // the end is seen soon after it comes.
        std::this_thread::sleep_for(remaining > 1000 ? std::chrono::milliseconds(100)
                                                     : close_every);
    }
}

WaitResult wait_for_motion(zeb_handle device, const WaitWatch& watch,
                           std::chrono::milliseconds every, std::chrono::seconds stall_limit)
{
    int32_t last = -1;
    auto last_change = clock::now();
    for (;;) {
        if (watch.stop && watch.stop())
            return {WaitEnd::stopped, 0, "", last};
        uint32_t status = 0;
        int32_t remaining = 0;
        if (const int error = ZEBGetDeviceStatus(device, &status))
            return failed("read the device status", error, last);
        if (const int error = ZEBGetStepsRemaining(device, &remaining))
            return failed("read the steps to go", error, last);
        // Both conditions are needed: a device can report no steps left while still moving or
        // homing.
        if (!(status & (ZEB_FILTER_STATUS_MOVING_MASK | ZEB_FILTER_STATUS_HOMING)) &&
            remaining == 0)
            return {WaitEnd::done, 0, "", 0};
        if (remaining != last) {
            last = remaining;
            last_change = clock::now();
        } else if (stall_limit > stall_limit.zero() && clock::now() - last_change > stall_limit) {
            return {WaitEnd::stalled, 0, "", remaining};
        }
        if (watch.seen)
            watch.seen(remaining);
        std::this_thread::sleep_for(every);
    }
}

}  // namespace focus
