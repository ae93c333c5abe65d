// USB devices once connected: the locked command exchange installed as their
// zeb_io, and bulk transfers on a handle.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

// Under the device lock, write *write_count bytes of the request on the
// command OUT endpoint, then read *read_count bytes of the reply into the
// same buffer.  Never returns with the lock held.
int zeb_usb_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count);

// A connection that ends while its device still owes it a reply (one that
// failed and could not be read away) leaves the device's path behind: the
// next connection to that path reads the reply away before its first
// request.  Detaching the library forgets them.
void zeb_usb_forget_owed_replies();

// One bulk transfer on an open USB device's endpoint; no handle check and
// no lock (image downloads hold what they need).
int zeb_usb_bulkio(zeb_handle handle, int32_t endpoint, void* buffer, int32_t* length);
