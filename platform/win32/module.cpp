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

}  // namespace zp
