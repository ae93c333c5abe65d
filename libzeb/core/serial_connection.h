// Serial devices once connected: the exchange installed as their zeb_io.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

// The pause between the probe at 19200 baud and the one at 1200.
constexpr uint32_t ZEB_SERIAL_PROBE_PAUSE_MS = 50;

// Under the device lock when it can be had, write *write_count bytes of the
// request, then read *read_count bytes of the reply into the same buffer.
// Without the lock ("Could not lock device": while the connection probes
// the line its lock does not exist yet) the exchange goes on unprotected.
// Never returns with the lock held.
int zeb_serial_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count);
