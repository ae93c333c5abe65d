/*
 * Gives each test a settings store of its own. The constructor points ZEB_USER_CONFIG_DIR at a
 * temporary directory and removes the plug-in's key; the destructor removes the key again and
 * clears the variable. write and read open that same key through zp::SettingsKey in between.
 * read_lines returns a file's lines without their newlines.
 */
#include "plugin_support.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/platform.h"
#include "support/environment.h"

UserSettings::UserSettings()
{
    set_environment("ZEB_USER_CONFIG_DIR", dir_.path().string());
    zp::settings_remove_key(zp::settings_root::user, kPlugInSettingsKey);
}

UserSettings::~UserSettings()
{
    zp::settings_remove_key(zp::settings_root::user, kPlugInSettingsKey);
    set_environment("ZEB_USER_CONFIG_DIR", "");
}

void UserSettings::write(const std::string& name, const std::string& text)
{
    zp::SettingsKey key;
    ASSERT_TRUE(key.open(zp::settings_root::user, kPlugInSettingsKey, true));
    ASSERT_TRUE(key.write_text(name.c_str(), text.c_str())) << name;
}

std::string UserSettings::read(const std::string& name) const
{
    zp::SettingsKey key;
    char text[4096];
    if (!key.open(zp::settings_root::user, kPlugInSettingsKey, false) ||
        !key.read_text(name.c_str(), text, sizeof text))
        return "(missing)";
    return text;
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    // Binary mode leaves any carriage return in place, so each line is exactly the bytes between
    // newlines.
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
