/*
 * Keeps named quantities in one map behind one mutex, so each set and get takes the lock once and
 * completes before any other starts.
 */
#include "sim/bus/world.h"

namespace sim {

void World::set(const std::string& name, double value)
{
    zp::MutexLock lock(mutex_);
    quantities_[name] = value;
}

std::optional<double> World::get(const std::string& name) const
{
    zp::MutexLock lock(mutex_);
    auto it = quantities_.find(name);
    if (it == quantities_.end())
        return std::nullopt;
    return it->second;
}

double World::get(const std::string& name, double fallback) const
{
    // Goes through the optional get, so the lock is taken only once, and yields fallback for a
    // name that was never set.
    return get(name).value_or(fallback);
}

}  // namespace sim
