/*
 * Publishes a device description to child programs through ZEB_SIM, either the word default or a
 * numbered JSON file in the object's temporary directory. ZEB_SIM is cleared on destruction.
 */
#include "simulation_for_programs.h"

#include "environment.h"

SimulationForPrograms::SimulationForPrograms(const std::string& json) { describe(json); }

SimulationForPrograms::~SimulationForPrograms() { set_environment("ZEB_SIM", ""); }

void SimulationForPrograms::describe(const std::string& json)
{
    if (json == "default") {
        set_environment("ZEB_SIM", "default");
        return;
    }
    const std::string file = dir_.file("devices-" + std::to_string(++described_) + ".json");
    write_file(file, json);
    set_environment("ZEB_SIM", file);
}
