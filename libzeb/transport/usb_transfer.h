// USB transfers through the kernel driver, on the device record they are
// given: bulk transfers with a bounded retry, and the write-then-read pair of
// a command exchange.  Neither takes the device lock; the locked exchange
// (zeb_usb_io) is the core's.
#pragma once

#include <cstdint>

#include "libzeb/transport/device_record.h"

// One bulk transfer of *length bytes on `endpoint` (bit 7 set: IN, into
// buffer; clear: OUT, from buffer).  *length becomes the bytes moved.
int zeb_usb_transfer(zeb_device* device, int32_t endpoint, void* buffer, int32_t* length);

// Writes *write_count bytes of a request on the device's command OUT
// endpoint, then reads *read_count bytes of the reply into the same buffer;
// the counts become what moved.  -22 ("Unknown device type.") for a product
// without command endpoints.
int zeb_usb_command_exchange(zeb_device* device, void* buffer, int32_t* write_count,
                             int32_t* read_count);
