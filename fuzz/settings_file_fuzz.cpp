// The Linux settings file (docs/linux.md): a key's file as anyone may have
// written it, read as the library reads it (numbers in decimal or 0x
// hexadecimal, texts, the USB vendor ids), then one value written.  The
// write must keep every other value the file held, as a reader saw it
// before, and the new value must read back.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/support/conversation.h"
#include "libzeb/contract/settings_keys.h"
#include "platform/platform.h"
#include "platform/posix/usb_naming.h"

namespace {

// The values a reader finds in the file: "name=value" lines, names in any
// case, a '#' line a comment, the last of a name kept.
std::map<std::string, std::string> values_in(const std::string& text)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#') {
            std::string name = line.substr(0, eq);
            for (char& c : name)
                c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            values[name] = line.substr(eq + 1);
        }
        start = end + 1;
    }
    return values;
}

std::string read_text(const zp::SettingsKey& key, const std::string& name, bool* found)
{
    std::string buffer(8192, '\0');
    *found = key.read_text(name.c_str(), buffer.data(), buffer.size());
    return *found ? std::string(buffer.c_str()) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepare_process();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file =
        std::string(getenv("ZEB_MACHINE_CONFIG_DIR")) + "/corvane-instrumentation/libzeb.conf";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    zp::SettingsKey key;
    if (!key.open(zp::settings_root::machine, ZEB_MACHINE_SETTINGS_KEY, false))
        fuzz::fail("the key's file is there, and does not open");
    uint32_t number = 0;
    for (const char* name : {"overscan_x", "overscan_y", "whole_array"})
        key.read_u32(name, &number);
    zp::usb_vendor_ids();

    // What a reader sees before the write, for every name the file holds.
    const auto before = values_in(text);
    std::map<std::string, std::string> seen;
    for (const auto& [name, value] : before) {
        // A name with a 0 byte in it is out of a C caller's reach.
        if (name.find('\0') != std::string::npos)
            continue;
        bool found = false;
        const std::string read = read_text(key, name, &found);
        key.read_u32(name.c_str(), &number);
        if (found)
            seen[name] = read;
    }

    // One value written, under a name the file does not hold.
    std::string written = "fuzz";
    while (before.count(written))
        written += "_";
    if (!key.write_text(written.c_str(), "42"))
        fuzz::fail("writing \"%s\" failed", written.c_str());
    zp::SettingsKey again;
    if (!again.open(zp::settings_root::machine, ZEB_MACHINE_SETTINGS_KEY, false))
        fuzz::fail("the key does not open after a write");
    bool found = false;
    if (read_text(again, written, &found) != "42" || !found)
        fuzz::fail("\"%s\" does not read back after it was written", written.c_str());
    for (const auto& [name, value] : seen) {
        if (name == written)
            continue;
        const std::string after = read_text(again, name, &found);
        if (!found || after != value)
            fuzz::fail("\"%s\" read \"%s\" before a write of another value and \"%s\" after",
                       name.c_str(), value.c_str(), after.c_str());
    }
    return 0;
}
