// A camera's cooler on the simulator's clock: the sensor approaches its set
// point (no further from the ambient temperature than the cooler can pull
// it, below or, reversed, above) exponentially, and the cooler reports how
// hard it works.
#pragma once

#include "sim/devices/camera_models.h"

namespace sim {

class Cooler {
public:
    explicit Cooler(const CoolerConfig& config);

    // A new set point from `now` on.
    void set_point(double now, double degrees);
    double set_point() const { return set_point_; }
    double temperature(double now) const;
    // Percent of the cooler's power in use; negative while it warms the
    // sensor.
    double power(double now) const;
    // The heat sink's temperature: warmer the harder the cooler works.
    double heat_sink(double now) const;

private:
    double target() const;

    CoolerConfig config_;
    double set_point_;
    double since_ = 0;  // when the set point was given
    double from_;       // the temperature then
};

}  // namespace sim
