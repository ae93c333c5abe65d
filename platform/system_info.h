// The platform layer: the system, the process and the calling thread.
#pragma once

#include <cstdint>

namespace zp {

// Start the socket library asking for version 1.1 / stop it (no-ops where
// sockets need no start).
bool sockets_start();
void sockets_stop();

// The operating system's platform identifier (Windows: GetVersionExA's
// dwPlatformId, 1 = 95 family, 2 = NT family); 0 on other systems, -1 when
// the query failed.
int os_platform_id();

// The calling thread's identifier.
uint32_t thread_id();

}  // namespace zp
