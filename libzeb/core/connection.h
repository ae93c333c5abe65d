// Connecting a device slot to its transport and driver.
#pragma once

#include "libzeb/include/libzeb.h"

int zeb_connect(zeb_handle handle, const char* name, zeb_domain domain);
int zeb_disconnect(zeb_handle handle);
