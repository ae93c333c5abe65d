// Environment variables and machine-wide settings for the life of a test.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "temp_dir.h"

void set_environment(const std::string& name, const std::string& value);  // "" removes it

// The machine-wide key of the library (registry on Windows; on Linux a file
// under a private directory that ZEB_MACHINE_CONFIG_DIR points at).
class MachineSettings {
public:
    MachineSettings();
    ~MachineSettings();
    MachineSettings(const MachineSettings&) = delete;
    MachineSettings& operator=(const MachineSettings&) = delete;

    // Writes the values into the key, creating it.
    void write(const std::map<std::string, uint32_t>& values);
    // Removes the key.
    void remove();

private:
    TempDir dir_;
};
