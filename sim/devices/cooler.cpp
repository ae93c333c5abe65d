#include "sim/devices/cooler.h"

#include <algorithm>
#include <cmath>

namespace sim {

Cooler::Cooler(const CoolerConfig& config)
    : config_(config), set_point_(config.ambient), from_(config.ambient)
{
}

double Cooler::target() const
{
    return std::clamp(set_point_, config_.ambient - config_.max_delta,
                      config_.ambient + config_.max_heat);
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
    const double tau = config_.time_constant > 0 ? config_.time_constant : 1e-9;
    return target() + (from_ - target()) * std::exp(-elapsed / tau);
}

double Cooler::power(double now) const
{
    const double t = temperature(now), target = this->target(), ambient = config_.ambient;
    // Full power while still pulling the sensor away from the ambient
    // temperature: cooling, or (negative) warming it; none while letting
    // it drift back.
    if (t > target + 0.5)
        return target < ambient ? 100 : 0;
    if (t < target - 0.5)
        return target > ambient ? -100 : 0;
    // Then what holding it takes.
    if (t < ambient && config_.max_delta > 0)
        return std::min((ambient - t) / config_.max_delta * 100.0, 100.0);
    if (t > ambient && config_.max_heat > 0)
        return -std::min((t - ambient) / config_.max_heat * 100.0, 100.0);
    return 0;
}

double Cooler::heat_sink(double now) const { return config_.ambient + 5.0 * power(now) / 100.0; }

}  // namespace sim
