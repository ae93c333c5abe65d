// USB transfers through the kernel driver, on the device record they are
// given: bulk transfers with a bounded retry, and the write-then-read pair of
// a command exchange.  Neither takes the device lock; the locked exchange
// (zeb_usb_io) is the core's.
#pragma once

#include <cstdint>

#include "libzeb/transport/device_record.h"

// A short transfer whose status reports a transaction error or babble is
// asked for again, 50 ms later; a transfer makes at most 5 requests.
constexpr int ZEB_USB_RETRY_BUDGET = 5;
constexpr uint32_t ZEB_USB_RETRY_PAUSE_MS = 50;

// One bulk transfer of *length bytes on `endpoint` (bit 7 set: IN, into
// buffer; clear: OUT, from buffer).  *length becomes the bytes moved.
int zeb_usb_transfer(zeb_device* device, int32_t endpoint, void* buffer, int32_t* length);

// How long a read waits for what is left of a reply that came late.
constexpr uint32_t ZEB_USB_DRAIN_TIMEOUT_MS = 20;

// Writes *write_count bytes of a request on the device's command OUT
// endpoint, then reads *read_count bytes of the reply into the same buffer;
// the counts become what moved.  -22 ("Unknown device type.") for a product
// without command endpoints.  When a reply fails or comes short, whatever
// the device has on the command IN endpoint is read away, in reads of
// ZEB_USB_DRAIN_TIMEOUT_MS ("Dropped %d bytes of a late reply."), at once
// and again before the next request: a reply that comes after its read gave
// up would otherwise answer the next request (of this handle, or of the
// next to open the device), and every exchange after it would take the
// reply of the one before.
int zeb_usb_command_exchange(zeb_device* device, void* buffer, int32_t* write_count,
                             int32_t* read_count);
