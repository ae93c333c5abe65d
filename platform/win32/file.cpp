#include <windows.h>

#include "platform/platform.h"

namespace zp {

// Opened for this one write with read sharing only, like every writer of the
// shared trace file, so a line that collides with another writer is dropped
// rather than interleaved.
bool append_to_file(const char* path, const char* data, size_t length)
{
    if (!path)
        return false;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    BOOL ok = WriteFile(h, data, DWORD(length), &written, nullptr);
    CloseHandle(h);
    return ok && written == length;
}

bool path_exists(const char* path)
{
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool full_path(const char* path, char* out, size_t size)
{
    if (!path_exists(path) || size == 0 || size > 0xFFFFFFFFu)
        return false;
    const DWORD n = GetFullPathNameA(path, DWORD(size), out, nullptr);
    return n > 0 && n < size;
}

}  // namespace zp
