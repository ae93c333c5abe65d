// The device table: one zeb_device record per open handle, in 32 slots.
#pragma once

#include "libzeb/include/libzeb.h"
#include "libzeb/transport/device_record.h"

extern zeb_device* zeb_devices[ZEB_MAX_DEVICES];

// The record of an open handle, or none after logging the out-of-range or
// NULL-device warning under the caller's name.
zeb_device* zeb_device_checked(const char* function, zeb_handle handle);

int devalloc(zeb_handle* handle);
int devfree(zeb_handle handle);

// The record behind a handle already checked by the caller.
inline zeb_device* zeb_dev(zeb_handle handle) { return zeb_devices[handle]; }
