/*
 * Sets and removes environment variables. Manages the library's machine-wide settings key, with
 * ZEB_MACHINE_CONFIG_DIR pointing at a temporary directory for the object's life.
 */
#include "environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/platform.h"

namespace {
const char key_path[] = "SOFTWARE\\Corvane Instrumentation\\libzeb";
}

void set_environment(const std::string& name, const std::string& value)
{
#ifdef _WIN32
    // _putenv_s with an empty value removes the variable, as the other branch does.
    _putenv_s(name.c_str(), value.c_str());
#else
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
#endif
}

MachineSettings::MachineSettings()
{
    set_environment("ZEB_MACHINE_CONFIG_DIR", dir_.path().string());
    // Removes any key left behind, so each test starts with no machine settings.
    remove();
}

MachineSettings::~MachineSettings()
{
    remove();
    // The variable is cleared only after the key is removed, so the removal still reaches the
    // temporary directory.
    set_environment("ZEB_MACHINE_CONFIG_DIR", "");
}

void MachineSettings::write(const std::map<std::string, uint32_t>& values)
{
    zp::SettingsKey key;
    // An ASSERT failing in this function returns from it, so the values after a failed write are
    // not written.
    ASSERT_TRUE(key.open(zp::settings_root::machine, key_path, true));
    for (const auto& [name, value] : values)
        ASSERT_TRUE(key.write_u32(name.c_str(), value)) << name;
}

void MachineSettings::remove() { zp::settings_remove_key(zp::settings_root::machine, key_path); }
