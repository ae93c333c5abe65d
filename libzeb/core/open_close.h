// Opening and closing a device: a slot, its connection and its driver.
#pragma once

#include "libzeb/include/libzeb.h"

// The whole of ZEBOpen and ZEBClose; the device lists and USB discovery open
// devices through these too.
int zeb_open_device(zeb_handle* handle, const char* name, zeb_domain domain);
int zeb_close_device(zeb_handle handle);

// Closes every device still open (detach): drivers, connections (their
// device files and named mutexes) and records; the table is empty after.
void zeb_close_all_devices();
