/*
 * Loads libraries with dlopen and finds where this code and the running program live, both
 * resolved through realpath.
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace zp {

bool Module::load(const char* path, char* error, size_t error_size)
{
    // RTLD_NOW resolves every symbol now, so an unresolvable library fails here. RTLD_LOCAL keeps
    // its symbols from libraries loaded later.
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // With error_size 0, error is left untouched.
    if (!handle_ && error_size > 0)
        std::snprintf(error, error_size, "%s", dlerror());
    return handle_ != nullptr;
}

void* Module::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

namespace {

bool copy_path(const char* from, char* path, size_t size)
{
    char real[PATH_MAX];
    if (!from || !realpath(from, real) || std::strlen(real) >= size)
        return false;
    std::memcpy(path, real, std::strlen(real) + 1);
    return true;
}

}  // namespace

bool own_module_path(char* path, size_t size)
{
    Dl_info info{};
    // dladdr on this function's own address names the file that holds this code.
    return dladdr(reinterpret_cast<void*>(&own_module_path), &info) != 0 &&
           copy_path(info.dli_fname, path, size);
}

// The kernel's link to the running executable, resolved to its target.
bool program_path(char* path, size_t size) { return copy_path("/proc/self/exe", path, size); }

}  // namespace zp
