// What the simulated devices know of each other: named quantities that one
// device publishes and others read, such as "zebfoc0.position" (a focuser's
// position, which a camera reads to blur its stars).  Names are the
// publishing device's name, a dot, and the quantity.  Safe to use from any
// thread.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace sim {

class World {
public:
    void set(const std::string& name, double value);
    std::optional<double> get(const std::string& name) const;
    double get(const std::string& name, double fallback) const;

private:
    mutable zp::Mutex mutex_;
    std::map<std::string, double> quantities_;
};

}  // namespace sim
