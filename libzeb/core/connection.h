// Connecting a device slot to its transport and driver, and the device lock.
#pragma once

#include "device.h"

int zeb_connect(zeb_handle handle, const char* name, zeb_domain domain);
int zeb_disconnect(zeb_handle handle);
int zeb_lock(zeb_handle handle);
int zeb_unlock(zeb_handle handle);
