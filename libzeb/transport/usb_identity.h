// What a USB device tells through the kernel driver about itself.
#pragma once

#include <cstdint>

#include "libzeb/contract/kernel_driver.h"
#include "platform/platform.h"

// Reads the device descriptor; false on failure (the system's error is left
// in zp::last_error()).
bool zeb_usb_read_descriptor(zp::device_handle device, zeb_usb_device_info* info);

// Reads string descriptor 3 and keeps the low byte of each character, up to
// the first zero, as text (at most `size` - 1 characters, terminated).
// Returns the byte count the driver gave, or -1 when the request failed.
int zeb_usb_read_serial(zp::device_handle device, char* text, uint32_t size);
