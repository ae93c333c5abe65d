// Device drivers by device type: what zeb_connect installs as the record's
// zeb_open, zeb_close and zeb_command.
#pragma once

#include <cstdint>

#include "device.h"

struct zeb_driver {
    zeb_open_fn open;
    zeb_open_fn close;
    zeb_command_fn command;
};

// The driver serving a device type (domain & 0x7F00), or none.
const zeb_driver* zeb_driver_for_type(int32_t device_type);

// Replace the driver of a device type (none restores the built-in one).
// Lets tests stand a driver of their own behind a real connection.
void zeb_set_driver_for_type(int32_t device_type, const zeb_driver* driver);

// The raw driver: a connection without a device protocol.
int zeb_raw_open(zeb_handle handle);
int zeb_raw_close(zeb_handle handle);
int zeb_raw_command(zeb_handle handle, int code, int count, ...);
