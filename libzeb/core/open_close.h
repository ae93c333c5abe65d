// Opening and closing a device: a slot, its connection and its driver.
#pragma once

#include <cstddef>

#include "libzeb/include/libzeb.h"

// The whole of ZEBOpen and ZEBClose.  A close waits for the calls that are
// using the handle on other threads to return.
int zeb_open_device(zeb_handle* handle, const char* name, zeb_domain domain);
int zeb_close_device(zeb_handle handle);

// Opens a device for a moment, unseen by calls on other threads, and copies
// its model text (empty when it has none, cut to `size`) into `model`: how
// the device lists learn what a device is.  The open's error, or 0.
int zeb_peek_model(const char* name, zeb_domain domain, char* model, size_t size);

// Closes every device still open (detach): drivers, connections (their
// device files and named mutexes) and records; the table is empty after.
void zeb_close_all_devices();
