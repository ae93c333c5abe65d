// The search for best focus, over a function that measures the stars at a
// focuser position: it knows no device, so it runs against the focuser and
// a camera (focus_rig.h) as well as against a curve a test draws.
//
// It sweeps the whole range coarsely, then finely around the least star
// size, fits the V-curve (v_curve.h) to the fine points and ends with one
// exposure at its vertex, the best focus.  Each sweep runs upwards, and the
// measuring function approaches every position from below, so that the
// focuser's backlash shifts every point alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/focus/v_curve.h"

namespace focus {

// What one exposure at a focuser position showed.
struct Sample {
    int32_t position = 0;
    int stars = 0;
    double hfr = 0;       // the stars' median half-flux radius, pixels
    double spread = 0;    // how much their radii differ, pixels
    bool fitted = false;  // the V-curve was fitted to it
    bool found() const { return stars > 0; }
};

// Where in the search an exposure is taken.
enum class Phase { coarse, fine, best };
const char* phase_name(Phase phase);  // "coarse", "fine", "best"

enum class Measured {
    ok,       // the sample is filled in (no stars is a sample too)
    stopped,  // the user asked to stop
    failed,   // a device failed; the measuring function keeps why
};

// Moves the focuser to `position` and measures the stars of one exposure.
using Measure = std::function<Measured(int32_t position, Phase phase, Sample* sample)>;

struct SearchPlan {
    int32_t low = 0, high = 0;  // the positions the search may use, both included
    int32_t step = 0;           // between fine points; 0: a fortieth of the range
    int max_exposures = 30;     // every exposure, the last at best focus included
    int coarse_points = 11;     // across the range, both ends included
};

enum class Outcome {
    found,        // the focuser stands at best focus
    no_stars,     // no frame showed a star
    below_range,  // the stars still shrink at the lower end: best focus lies below it
    above_range,  // and at the upper end
    no_curve,     // stars, but no V-curve to fit within the exposures allowed
    stopped,      // the measuring function said so
    failed,       // the measuring function said so
};

// How far to trust a best focus found.
enum class Sureness { high, medium, low };
const char* sureness_name(Sureness sure);  // "high", "medium", "low"

struct SearchResult {
    Outcome outcome = Outcome::failed;
    int32_t position = 0;  // found: the best focus, where the last exposure was taken
    double hfr = 0;        // found: the stars' radius measured there (0 without stars)
    Sureness sure = Sureness::low;
    CurveFit fit;                 // the last V-curve fitted (fit.ok when there was one)
    std::vector<Sample> samples;  // in the order taken
    std::string why;              // not found (and not failed): what the user should know
};

SearchResult search_focus(const SearchPlan& plan, const Measure& measure);

}  // namespace focus
