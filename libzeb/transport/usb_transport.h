// USB exchanges through the kernel driver: bulk transfers with a bounded
// retry, and the request/reply exchange of every USB device.
#pragma once

#include <cstdint>

#include "../include/libzeb.h"

// One bulk transfer of *length bytes on `endpoint` (bit 7 set: IN, into
// buffer; clear: OUT, from buffer).  *length becomes the bytes moved.  No
// handle check and no lock: the caller holds what it needs.
int zeb_usb_bulkio(zeb_handle handle, int32_t endpoint, void* buffer, int32_t* length);

// The zeb_io of USB devices: under the device lock, write *write_count bytes
// of the request on the command OUT endpoint, then read *read_count bytes of
// the reply into the same buffer.
int zeb_usb_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count);

// Command endpoints of a device identifier; false when it has none.
bool zeb_usb_command_endpoints(int32_t devid, uint8_t* out_endpoint, uint8_t* in_endpoint);
