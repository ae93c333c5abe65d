// Parallel-port cameras once connected: the locked exchange installed as
// their zeb_io.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

// Under the device lock: the time-outs (driver route), *write_count bytes of
// the request, then *read_count bytes of the reply into the same buffer;
// both counts become what was moved.  "Lock failed" and the lock's error
// when it cannot be had; never returns with the lock held.
int zeb_parport_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count);
