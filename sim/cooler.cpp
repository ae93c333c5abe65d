/*
 * Models a cooled sensor as an exponential approach from the temperature at the last set-point
 * change toward a target held between ambient and ambient less max_delta. set_point re-bases the
 * curve at the present reading, so the temperature never jumps when the set point changes. power
 * and heat_sink are both derived from the same curve at the time they are given.
 */
#include "sim/cooler.h"

#include <algorithm>
#include <cmath>

namespace sim {

Cooler::Cooler(const CoolerConfig& config)
    : config_(config), set_point_(config.ambient), from_(config.ambient)
{
}

double Cooler::target() const
{
    // With ambient 20 and max_delta 45, a set point of -40 is held at -25, and a set point of 30
    // is held at 20.
    return std::min(config_.ambient, std::max(set_point_, config_.ambient - config_.max_delta));
}

void Cooler::set_point(double now, double degrees)
{
    from_ = temperature(now);
    since_ = now;
    set_point_ = degrees;
}

double Cooler::temperature(double now) const
{
    const double elapsed = std::max(0.0, now - since_);
    // A time constant of zero or less becomes 1e-9, so the sensor sits at its target almost at
    // once.
    const double tau = config_.time_constant > 0 ? config_.time_constant : 1e-9;
    return target() + (from_ - target()) * std::exp(-elapsed / tau);
}

double Cooler::power(double now) const
{
    if (config_.max_delta <= 0)
        return 0;
    const double t = temperature(now);
    // Full power while still pulling down, none while letting the sensor
    // warm up; then what holding it takes.
    if (t > target() + 0.5 && target() < config_.ambient)
        return 100;
    if (t < target() - 0.5)
        return 0;
    return std::clamp((config_.ambient - t) / config_.max_delta * 100.0, 0.0, 100.0);
}

double Cooler::heat_sink(double now) const { return config_.ambient + 5.0 * power(now) / 100.0; }

}  // namespace sim
