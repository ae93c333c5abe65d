/*
 * Registry access for settings under the machine or user root. A SettingsKey holds one open key
 * handle: open first closes any earlier one, then either creates the key or opens it read-only.
 * The read and write calls fail while no key is open, and the destructor closes the handle.
 * settings_remove_key treats a key that is already absent as removed.
 */
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace zp {

static HKEY native(void* h) { return static_cast<HKEY>(h); }

SettingsKey::~SettingsKey() { close(); }

bool SettingsKey::open(settings_root root, const char* key_path, bool create)
{
    close();
    HKEY base = root == settings_root::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    LONG rc = create ? RegCreateKeyExA(base, key_path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                       &key, nullptr)
                     : RegOpenKeyExA(base, key_path, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return false;
    handle_ = key;
    return true;
}

void SettingsKey::close()
{
    if (handle_)
        RegCloseKey(native(handle_));
    handle_ = nullptr;
}

bool SettingsKey::read_u32(const char* name, uint32_t* value) const
{
    if (!handle_)
        return false;
    // Reads up to 4 bytes. A shorter stored value leaves the rest zero, and a longer one fails.
    // The value type is not checked, so any 4-byte value reads as a number.
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    if (RegQueryValueExA(native(handle_), name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS)
        return false;
    std::memcpy(value, bytes, 4);
    return true;
}

// Stored with or without its terminator, the text fits when it has at most
// size - 1 characters.
bool SettingsKey::read_text(const char* name, char* buffer, size_t size) const
{
    if (!handle_ || size == 0)
        return false;
    // bytes goes in as the buffer's capacity and comes back as the stored length. For example,
    // with size 8 and "abc\0" stored, bytes becomes 4 and then drops to 3 for the terminator.
    // Since 3 <= 7, buffer[3] is set to 0.
    DWORD type = 0, bytes = DWORD(size);
    if (RegQueryValueExA(native(handle_), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    if (bytes > 0 && buffer[bytes - 1] == '\0')
        --bytes;
    if (bytes > size - 1)
        return false;
    buffer[bytes] = '\0';
    return true;
}

bool SettingsKey::write_u32(const char* name, uint32_t value)
{
    DWORD v = value;
    return handle_ && RegSetValueExA(native(handle_), name, 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

bool SettingsKey::write_text(const char* name, const char* value)
{
    return handle_ &&
           RegSetValueExA(native(handle_), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          DWORD(std::strlen(value) + 1)) == ERROR_SUCCESS;
}

}  // namespace zp

namespace zp {

bool settings_remove_key(settings_root root, const char* key_path)
{
    HKEY base = root == settings_root::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    LONG rc = RegDeleteKeyA(base, key_path);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace zp
