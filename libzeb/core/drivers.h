// Device drivers by device type: what zeb_connect installs as the record's
// zeb_open, zeb_close and zeb_command.
//
// The core only declares the drivers' tables; each driver defines its own
// (libzeb/camera, libzeb/stepper), the way an operating-system backend
// defines the table its core declares.
#pragma once

#include <cstdint>

#include "libzeb/transport/device_record.h"

struct zeb_driver {
    // Identify the device and create the driver's state (device_data,
    // model, devnam).  Exchanges with the device; may block.  0 or an error;
    // on an error the driver has released what it made.
    zeb_open_fn open;
    // Release the driver's state.  Sends nothing.  Returns 0.
    zeb_open_fn close;
    // Serve one command code with its arguments (libzeb/core/commands.h).
    zeb_command_fn command;
    // Presence test on a line being set up (serial ports), before the
    // device's lock exists: 0 when a device answered.  None for drivers
    // whose devices are never probed.
    zeb_open_fn probe;
};

extern const zeb_driver zeb_camera_driver;        // libzeb/camera
extern const zeb_driver zeb_filter_wheel_driver;  // libzeb/stepper
extern const zeb_driver zeb_focuser_driver;       // libzeb/stepper
extern const zeb_driver zeb_raw_driver;           // a connection without a device protocol

int zeb_raw_open(zeb_handle handle);
int zeb_raw_close(zeb_handle handle);
int zeb_raw_command(zeb_handle handle, int code, int count, ...);

// The driver serving a device type (domain & 0x7F00), or none.
const zeb_driver* zeb_driver_for_type(int32_t device_type);

// Replace the driver of a device type (none restores the built-in one).
// Lets tests stand a driver of their own behind a real connection.
void zeb_set_driver_for_type(int32_t device_type, const zeb_driver* driver);
