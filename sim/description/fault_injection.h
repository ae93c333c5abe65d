// Faults put on the devices of a bus while they run, and taken away again:
// what sim::add_faults and sim::clear_faults do to the devices a simulation
// holds in its process (sim.h tells how the faults are written).
#pragma once

#include <string>

#include "sim/bus/bus.h"

namespace sim {

// False, with *error, when the bus has no such device or a fault cannot be
// read.
bool add_faults(Bus& bus, const std::string& device, const std::string& faults, std::string* error);
void clear_faults(Bus& bus, const std::string& device);

}  // namespace sim
