/*
 * Drives a focuser and a camera for autofocus. prepare locks both devices, reads the focuser's
 * travel and position, checks the requested area against the sensor and sends the camera its frame
 * settings; it must succeed before any move or frame. move_to reaches every target from below
 * through step_to and step, which moves in chunks each watched by wait_for_motion. expose starts a
 * frame, waits on it with wait_for_exposure and downloads it, and measure chains the move and the
 * frame, then measures the stars. Failures are kept in failure_ through fail, and the destructor
 * releases only the locks that were taken.
 */
#include "tools/focus/focus_rig.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/focus/device_waits.h"
#include "tools/focus/frame_download.h"

namespace focus {

Rig::Rig(zeb_handle focuser, zeb_handle camera, std::function<bool()> stop)
    : focuser_(focuser), camera_(camera), stop_(std::move(stop))
{
}

// A prepare that failed partway may have locked the focuser but not the camera, so each lock is
// checked on its own.
Rig::~Rig()
{
    if (camera_locked_)
        ZEBUnlockDevice(camera_);
    if (focuser_locked_)
        ZEBUnlockDevice(focuser_);
}

// Always answers failed, so callers can return its result directly; prepare compares it with ok to
// turn it into false.
Measured Rig::fail(bool focuser, const std::string& what, int error, const std::string& detail)
{
    failure_ = {what, error, detail, focuser};
    return Measured::failed;
}

bool Rig::prepare(const CameraSettings& settings)
{
    int error = ZEBLockDevice(focuser_);
    // Set before the error check, so the destructor knows whether this lock needs releasing.
    focuser_locked_ = error == 0;
    if (error)
        return fail(true, "taking it (its lock)", error) == Measured::ok;
    if ((error = ZEBLockDevice(camera_)))
        return fail(false, "taking it (its lock)", error) == Measured::ok;
    camera_locked_ = true;

    if ((error = ZEBGetFocuserExtent(focuser_, &extent_)) ||
        (error = ZEBGetStepperPosition(focuser_, &start_)))
        return fail(true, "reading its travel and position", error) == Measured::ok;
    if (extent_ <= 0)
        return fail(true, "reading its travel", 0, "it reports none") == Measured::ok;
    position_ = start_;
    position_known_ = true;
    // A negative value means none was set: an extent of 50000 gives 500 steps, and one of 800
    // gives the floor of 10.
    if (backlash_ < 0)
        backlash_ = std::max(10, extent_ / 100);

    int32_t array[4] = {}, visible[4] = {};
    if ((error = ZEBGetArrayArea(camera_, &array[0], &array[1], &array[2], &array[3])) ||
        (error = ZEBGetVisibleArea(camera_, &visible[0], &visible[1], &visible[2], &visible[3])))
        return fail(false, "reading its sensor's geometry", error) == Measured::ok;
    const int32_t* area = settings.have_area ? settings.area : visible;
    auto refuse = [&](const std::string& why) {
        // A refusal sets settings and leaves what empty, so the caller can tell settings that do
        // not fit from a device that failed.
        failure_ = {"", 0, why, false, true};
        return false;
    };
    if (area[0] < array[0] || area[1] < array[1] || area[2] > array[2] || area[3] > array[3])
        return refuse("the area (" + std::to_string(area[0]) + ", " + std::to_string(area[1]) +
                      ")-(" + std::to_string(area[2]) + ", " + std::to_string(area[3]) +
                      ") reaches beyond the sensor, whose array is (" + std::to_string(array[0]) +
                      ", " + std::to_string(array[1]) + ")-(" + std::to_string(array[2]) + ", " +
                      std::to_string(array[3]) + ")");
    const int bin = std::max(1, settings.bin);
    // Integer division drops a partial bin: an area 1001 pixels wide with bin 2 gives 500 columns.
    columns_ = (area[2] - area[0]) / bin;
    rows_ = (area[3] - area[1]) / bin;
    if (columns_ < 1 || rows_ < 1)
        return refuse("the area holds no whole " + std::to_string(bin) + " x " +
                      std::to_string(bin) + " pixel");
    // Rounded to whole milliseconds: 2.5 s gives 2500.
    milliseconds_ = int32_t(std::llround(settings.seconds * 1000));
    // A light frame, the shutter under the camera's control.
    if ((error = ZEBControlShutter(camera_, ZEB_SHUTTER_CLOSE)) ||
        (error = ZEBSetFrameType(camera_, ZEB_FRAME_TYPE_NORMAL)) ||
        (error = ZEBSetHBin(camera_, bin)) || (error = ZEBSetVBin(camera_, bin)) ||
        (error = ZEBSetImageArea(camera_, area[0], area[1], area[0] + columns_, area[1] + rows_)) ||
        (error = ZEBSetExposureTime(camera_, milliseconds_)))
        return fail(false, "setting up the frames", error) == Measured::ok;
    return true;
}

// Steps in requests of at most 4095 steps (the most one request moves),
// each followed until the focuser is at rest; quicker than the library's
// blocking step, which looks only every tenth of a second.
int Rig::step(int32_t steps, std::string* detail)
{
    // A focuser whose steps to go do not change for this long is stuck.
    const auto stall_limit = std::chrono::seconds(20);
    while (steps != 0) {
        // 10000 steps go out as 4095, 4095 and 1810, and each part is waited out before the next
        // is sent.
        const int32_t part = std::clamp(steps, -4095, 4095);
        if (const int error = ZEBStepMotorAsync(focuser_, part))
            return error;
        steps -= part;
        const WaitResult r =
            wait_for_motion(focuser_, {}, std::chrono::milliseconds(10), stall_limit);
        // A stall answers 0 with the detail set, so callers tell it from a library error by the
        // detail.
        if (r.end == WaitEnd::stalled) {
            *detail = "it does not move (" + std::to_string(r.remaining) + " steps to go)";
            return 0;
        }
        if (r.end == WaitEnd::failed)
            return r.error;
    }
    return 0;
}

Measured Rig::step_to(int32_t target)
{
    if (!position_known_) {
        if (const int error = ZEBGetStepperPosition(focuser_, &position_))
            return fail(true, "reading its position", error);
        position_known_ = true;
    }
    if (target == position_)
        return Measured::ok;
    const std::string what = "moving to " + std::to_string(target);
    // Unknown until it is read back after the move; if that read fails, the next step_to rereads
    // the position first.
    position_known_ = false;
    std::string stuck;
    const int error = step(target - position_, &stuck);
    if (!stuck.empty())
        return fail(true, what, 0, stuck);
    // Where it is now, whether the move went well or not.
    const int read = ZEBGetStepperPosition(focuser_, &position_);
    position_known_ = read == 0;
    if (error || read)
        return fail(true, what, error ? error : read);
    if (position_ != target)
        return fail(true, what, 0, "it stopped at " + std::to_string(position_));
    return Measured::ok;
}

Measured Rig::move_to(int32_t target, bool may_stop)
{
    if (may_stop && stop_())
        return Measured::stopped;
    // From above, or from an unknown position, the focuser first turns below the target so the
    // last stretch goes upward. From 5000 to 3000 with a backlash of 100, it moves to 2900 and
    // then to 3000. A target of 50 turns at 0, and a target of 0 needs no turn.
    if (!position_known_ || target < position_) {
        const int32_t turn = std::max(0, target - backlash_);
        if (turn < target) {
            const Measured m = step_to(turn);
            if (m != Measured::ok)
                return m;
        }
    }
    return step_to(target);
}

Measured Rig::wait_for_frame()
{
    // stop_ lets a stop request end the wait; no progress is reported.
    const WaitResult r =
        wait_for_exposure(camera_, {stop_, nullptr}, std::chrono::milliseconds(10));
    switch (r.end) {
    case WaitEnd::done:
        return Measured::ok;
    case WaitEnd::stopped:
        ZEBCancelExposure(camera_);
        return Measured::stopped;
    case WaitEnd::failed:
        return fail(false, "waiting for the exposure", r.error);
    // Covers a stall: the exposure is cancelled so the camera is not left exposing.
    default:
        ZEBCancelExposure(camera_);
        return fail(false, "waiting for the exposure", 0,
                    "the camera stopped answering: the exposure did not end");
    }
}

Measured Rig::expose(std::vector<uint16_t>* pixels)
{
    // Checked before starting, so no exposure is begun only to be cancelled.
    if (stop_())
        return Measured::stopped;
    if (const int error = ZEBExposeFrame(camera_))
        return fail(false, "starting an exposure", error);
    const Measured waited = wait_for_frame();
    if (waited != Measured::ok)
        return waited;
    const Download d = download_frame(camera_, columns_, rows_, pixels);
    if (d.end != WaitEnd::done) {
        ZEBCancelExposure(camera_);
        // d.row counts from zero, hence the plus one; with no error number, the detail explains
        // the failure instead.
        return fail(false,
                    "downloading row " + std::to_string(d.row + 1) + " of " + std::to_string(rows_),
                    d.error, d.error ? "" : "no data arrived for it");
    }
    return Measured::ok;
}

Measured Rig::measure(int32_t position, Sample* sample)
{
    Measured m = move_to(position);
    if (m == Measured::ok)
        m = expose(&pixels_);
    if (m != Measured::ok)
        return m;
    // Runs only after a successful exposure, so last_focus keeps the previous frame's stars after
    // a failure.
    focus_ = measure_focus(Frame{columns_, rows_, pixels_.data()});
    sample->position = position;
    sample->stars = focus_.stars;
    sample->hfr = focus_.hfr;
    sample->spread = focus_.spread;
    return Measured::ok;
}

bool Rig::temperature(double* celsius) const
{
    // Reads sensor 0; any nonzero answer counts as no temperature.
    return ZEBReadTemperature(focuser_, 0, celsius) == 0;
}

}  // namespace focus
