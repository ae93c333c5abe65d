// The realistic sky every simulated camera shows unless its description asks
// for the test pattern: sky background and stars through the optics, and a
// sensor that adds bias, read noise, dark current (with its hot pixels),
// fills its wells and clips at its converter's limit.
#pragma once

#include <memory>
#include <string>

#include "sim/bus/world.h"
#include "sim/sky/sky.h"
#include "sim/sky/star_field.h"

namespace sim {

// The sensor's electronics.
struct SensorSettings {
    double bias = 1000;         // pedestal, converter units (ADU)
    double read_noise = 9;      // electrons, root mean square, once per delivered pixel
    double gain = 1.5;          // electrons per ADU
    double full_well = 100000;  // electrons one unbinned pixel holds
    double dark_current = 0.1;  // electrons per pixel per second at 0 degrees
    double dark_doubling = 6;   // degrees for which the dark current doubles
};

struct SkySettings {
    StarFieldSettings field;  // stars and hot pixels
    SensorSettings sensor;
    double background = 3;  // sky, electrons per pixel per second
    double fwhm = 2.5;      // star width at best focus, pixels (full width at half maximum)
    // Defocus: the stars widen with the distance of "<focuser>.position" in
    // the world from best_focus, by `defocus` pixels of width per step.
    // Without a focuser (or before it publishes a position) they are in focus.
    std::string focuser;
    double best_focus = 0;
    double defocus = 0.01;
};

// The widest stars get (pixels): beyond it a defocused star would be all
// blur and costly to draw.
constexpr double widest_fwhm = 60;

std::unique_ptr<Sky> make_star_field_sky(const SkySettings& settings, std::shared_ptr<World> world,
                                         const SensorGeometry& sensor);

}  // namespace sim
