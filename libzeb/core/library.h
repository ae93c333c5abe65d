// Process-wide values set by ZEBLibAttach.
#pragma once

#include <cstdint>

// 1 = Windows 95 family, 2 = NT family, 0 before attach or elsewhere.
extern int32_t zeb_os_platform;
