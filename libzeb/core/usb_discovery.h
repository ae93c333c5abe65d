// Finding the maker's USB devices among the system's present USB devices.
#pragma once

#include "libzeb/include/libzeb.h"

// Sets *path (a tracked copy of the device path) to the device whose serial
// number text equals `name` (ignoring case) and whose product id suits the
// domain's device type.  0 when found; -19 (path none) when there is no such
// device; -12 (path none) when it was found but its path could not be kept.
int zeb_usb_find_by_serial(char** path, const char* name, zeb_domain domain);

// Lists every matching camera as "serial;model" (or "path;model" for a
// device without a serial number), opening each one briefly.
int zeb_usb_list_by_port(zeb_domain domain, char*** list);

// Whether a USB product id serves a device type.
bool zeb_usb_product_matches(int32_t product_id, int32_t device_type);
