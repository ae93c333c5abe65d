// The platform layer: libraries loaded at run time.
#pragma once

#include <cstddef>

namespace zp {

// A library loaded at run time (Windows: LoadLibraryA; elsewhere dlopen), as
// a host loads its plug-ins.  It stays loaded for the life of the process, as
// a host keeps its plug-ins: nothing it started can outlive its code.
class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // False with the system's reason in *error.
    bool load(const char* path, char* error, size_t error_size);
    // An exported symbol by its exported name; none when missing.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

// The full path of the library or program that holds this code (a program
// links the library in, or loads it), and of the running program: where
// the library looks for programs that come with it.  False when the system
// does not tell, or the path does not fit.
bool own_module_path(char* path, size_t size);
bool program_path(char* path, size_t size);

}  // namespace zp
