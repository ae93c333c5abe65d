// Autofocus on devices: a focuser and a camera opened by the caller, driven
// through the public API.  It moves the focuser (the last stretch of every
// move upwards, so that backlash shifts every position alike), takes
// frames and measures their stars: the measuring function the search
// (focus_search.h) runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <libzeb.h>

#include "tools/focus/focus_search.h"
#include "tools/focus/star_size.h"

namespace focus {

struct CameraSettings {
    double seconds = 2;
    int bin = 1;
    bool have_area = false;
    int32_t area[4] = {};  // unbinned sensor pixels, X1 and Y1 outside; default the visible area
};

// What failed: "moving the focuser to 12000" and the library's error
// number, or a `detail` when there is none.
struct Failure {
    std::string what;
    int error = 0;
    std::string detail;
    bool focuser = false;   // the focuser failed (not the camera)
    bool settings = false;  // the settings asked for do not fit the camera
};

class Rig {
public:
    // `stop` is asked between steps and while a frame exposes; when it
    // says yes, the exposure is cancelled and the step answers `stopped`.
    Rig(zeb_handle focuser, zeb_handle camera, std::function<bool()> stop);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Keeps both devices from other programs (their locks) for the life of
    // the rig, reads the focuser's travel and position and sends the camera
    // its settings.  False with failure() set.
    bool prepare(const CameraSettings& settings);
    int32_t extent() const { return extent_; }
    int32_t start() const { return start_; }  // where the focuser stood at prepare()
    int32_t position() const { return position_; }
    bool position_known() const { return position_known_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // How far below a position a move from above turns (default: 1 % of
    // the extent, at least 10 steps).
    void set_backlash(int32_t steps) { backlash_ = steps; }
    int32_t backlash() const { return backlash_; }

    // Moves to `target` (0 to the extent).  Coming from above, the focuser
    // first goes `backlash` steps further down (not below 0).  A move that
    // may not stop (the way back after a stop) ignores `stop`.
    Measured move_to(int32_t target, bool may_stop = true);
    // One frame at the focuser's position, downloaded.
    Measured expose(std::vector<uint16_t>* pixels);
    // Both, and the frame's stars measured: a Measure for search_focus.
    Measured measure(int32_t position, Sample* sample);
    // The last frame measured and its stars.
    const std::vector<uint16_t>& last_frame() const { return pixels_; }
    const FrameFocus& last_focus() const { return focus_; }

    // The focuser's temperature (its first sensor); false when it has none.
    bool temperature(double* celsius) const;

    const Failure& failure() const { return failure_; }

private:
    Measured fail(bool focuser, const std::string& what, int error, const std::string& detail = "");
    Measured step_to(int32_t target);
    // 0, or the library's error; *detail set when the focuser does not move.
    int step(int32_t steps, std::string* detail);
    Measured wait_for_frame();

    zeb_handle focuser_, camera_;
    std::function<bool()> stop_;
    bool focuser_locked_ = false, camera_locked_ = false;
    int32_t extent_ = 0, start_ = 0, position_ = 0, backlash_ = -1;
    bool position_known_ = false;
    int columns_ = 0, rows_ = 0;
    int32_t milliseconds_ = 0;
    std::vector<uint16_t> pixels_;
    FrameFocus focus_;
    Failure failure_;
};

}  // namespace focus
