// Finding the maker's USB devices among the system's present USB devices.
#pragma once

#include "libzeb/include/libzeb.h"

// Sets *path (a tracked copy of the device path) to the device whose serial
// number text equals `name` (ignoring case) and whose product id suits the
// domain's device type; leaves it none when there is no such device.
int zeb_usb_find_by_serial(char** path, const char* name, zeb_domain domain);

// Lists every matching camera as "serial;model" (or "path;model" for a
// device without a serial number), opening each one briefly.
int zeb_usb_list_by_port(zeb_domain domain, char*** list);

// Whether a USB product id serves a device type.
bool zeb_usb_product_matches(int32_t product_id, int32_t device_type);
