// Stands the simulator's devices, described in JSON, behind the library for
// the life of a test.
#pragma once

#include <string>

class SimulatedDevices {
public:
    explicit SimulatedDevices(const std::string& json);
    ~SimulatedDevices();
    SimulatedDevices(const SimulatedDevices&) = delete;
    SimulatedDevices& operator=(const SimulatedDevices&) = delete;
};
