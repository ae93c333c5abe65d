// Opening and closing a device: a slot, its connection and its driver.
#pragma once

#include "libzeb/include/libzeb.h"

// The whole of ZEBOpen and ZEBClose; the device lists and USB discovery open
// devices through these too.
int zeb_open_device(zeb_handle* handle, const char* name, zeb_domain domain);
int zeb_close_device(zeb_handle handle);
