#include <dlfcn.h>

#include <cstdio>

#include "platform/platform.h"

namespace zp {

bool Module::load(const char* path, char* error, size_t error_size)
{
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle_ && error_size > 0)
        std::snprintf(error, error_size, "%s", dlerror());
    return handle_ != nullptr;
}

void* Module::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace zp
