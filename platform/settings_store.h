// The platform layer: settings stores.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zp {

// Windows: registry keys (machine = local machine, user = current user).
// Linux: one text file of "name=value" lines per key under a root directory.
enum class settings_root { machine, user };
class SettingsKey {
public:
    SettingsKey() = default;
    ~SettingsKey();
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;

    bool open(settings_root root, const char* key_path, bool create);
    bool is_open() const { return handle_ != nullptr; }
    void close();
    // A 32-bit value: four bytes whatever the stored type (Windows); a number
    // in decimal or 0x hexadecimal (Linux).
    bool read_u32(const char* name, uint32_t* value) const;
    // A text value; false when it is missing or holds more than size - 1
    // characters (nothing is cut).
    bool read_text(const char* name, char* buffer, size_t size) const;
    bool write_u32(const char* name, uint32_t value);
    bool write_text(const char* name, const char* value);

private:
    void* handle_ = nullptr;
};

// Removes a key and its values; true when it is gone (or was never there).
bool settings_remove_key(settings_root root, const char* key_path);

}  // namespace zp
