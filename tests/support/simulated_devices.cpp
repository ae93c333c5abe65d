#include "simulated_devices.h"

#include <gtest/gtest.h>

#include "sim/sim.h"

// Configures the simulator from JSON on construction, failing the current test on error, and
// disables the simulator on destruction.
SimulatedDevices::SimulatedDevices(const std::string& json)
{
    std::string error;
    EXPECT_TRUE(sim::configure(json, &error)) << error;
}

SimulatedDevices::~SimulatedDevices() { sim::disable(); }
