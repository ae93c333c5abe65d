// The simulated devices that the programs a test starts (zeb, zeb-host)
// see: ZEB_SIM in the environment they inherit, for the life of the test.
#pragma once

#include <string>

#include "temp_dir.h"

class SimulationForPrograms {
public:
    // The built-in devices (ZEB_SIM=default), or those `json` describes.
    explicit SimulationForPrograms(const std::string& json = "default");
    ~SimulationForPrograms();  // ZEB_SIM removed
    SimulationForPrograms(const SimulationForPrograms&) = delete;
    SimulationForPrograms& operator=(const SimulationForPrograms&) = delete;

    // From now on the devices `json` describes ("default": the built-in
    // ones).  Each description goes to a file of its own, so a program
    // started before still reads the devices it was started with.
    void describe(const std::string& json);

private:
    TempDir dir_;
    int described_ = 0;
};
