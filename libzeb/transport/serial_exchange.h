// One request/reply exchange on a serial line, on the device record it is
// given: no handle lookup and no lock (the core's zeb_serial_io takes the
// lock around it).
#pragma once

#include <cstdint>

#include "libzeb/transport/device_record.h"

// The line's read time-outs for every exchange: a reply ends 100 ms after
// its last byte, or io_timeout plus 1 ms a byte after the read began.
constexpr uint32_t ZEB_SERIAL_BYTE_GAP_MS = 100;
constexpr uint32_t ZEB_SERIAL_MS_PER_BYTE = 1;

// Sets the line's time-outs from device->io_timeout, drops whatever input
// still waits from before (when there is a request to write), writes
// *write_count bytes of `buffer`, then reads *read_count bytes back into it;
// both counts become what was moved.  0, or -5 when fewer bytes moved than asked (a read
// that ran out of time is such a short read) or the line failed.  A count of
// 0 (or less) skips that half.
int zeb_serial_exchange(zeb_device* device, void* buffer, int32_t* write_count,
                        int32_t* read_count);
