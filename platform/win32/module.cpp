/*
 * Loads dynamic libraries, looks up their exports, and finds the file path of this code's module
 * or of the program. A Module keeps the handle from load, and symbol gives null when nothing is
 * loaded or the name is absent. error is written only when it has room. A path counts as found
 * only when it is shorter than the buffer, because the system truncates without failing.
 */
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace zp {

bool Module::load(const char* path, char* error, size_t error_size)
{
    handle_ = LoadLibraryA(path);
    if (!handle_ && error_size > 0)
        std::snprintf(error, error_size, "LoadLibrary failed with error %lu",
                      static_cast<unsigned long>(GetLastError()));
    return handle_ != nullptr;
}

void* Module::symbol(const char* name) const
{
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                   : nullptr;
}

namespace {

bool module_file(HMODULE module, char* path, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return false;
    const DWORD n = GetModuleFileNameA(module, path, DWORD(size));
    return n > 0 && n < size;
}

}  // namespace

bool own_module_path(char* path, size_t size)
{
    HMODULE self = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&own_module_path), &self) &&
           module_file(self, path, size);
}

bool program_path(char* path, size_t size) { return module_file(nullptr, path, size); }

}  // namespace zp
