// The library as a whole: attach and detach, and the process-wide values
// attach sets.
#pragma once

#include <cstdint>

// 1 = Windows 95 family, 2 = NT family, 0 before attach or elsewhere.
extern int32_t zeb_os_platform;

// The whole of ZEBLibAttach and ZEBLibDetach.
int zeb_lib_attach();
int zeb_lib_detach();
