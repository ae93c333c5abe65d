// Transports by interface code: how a connection is made over USB, the
// parallel port or a serial port, and which exchange (zeb_io) it installs.
#pragma once

#include <cstdint>

#include "libzeb/transport/device_record.h"

struct zeb_transport {
    // Opens device->name (the resolved path) for this interface, stores what
    // the transport learns about the device (devid, fwrev, serial) and
    // installs the record's zeb_io.  No device lock exists yet.  May block
    // (a serial probe takes seconds).  0, or -19 when the device cannot be
    // opened, described or found answering, -12 when memory ran out.  On an
    // error the connection undoes everything (zeb_disconnect).
    int (*connect)(zeb_handle handle, zeb_device* device, const char* caller_name);
    // Undoes what connect did to the line beyond opening its handle (the
    // parallel port's registers); none when there is nothing to undo.
    // Returns 0.
    int (*disconnect)(zeb_device* device);
    // The exchange time-out in milliseconds a connection starts with
    // (zeb_device::io_timeout; a driver may change it).  The serial line
    // reads it for every reply (its other bounds are in serial_exchange.h);
    // USB requests carry the driver's own (ZEB_USB_REQUEST_TIMEOUT_MS), the
    // parallel-port link its three (zeb_io_data::parport_timeouts).
    int32_t io_timeout;
};

extern const zeb_transport zeb_usb_transport;      // libzeb/core/usb_connection.cpp
extern const zeb_transport zeb_parport_transport;  // libzeb/core/parport_connection.cpp
extern const zeb_transport zeb_serial_transport;   // libzeb/core/serial_connection.cpp

// The transport of an interface code (the domain's low byte), or none.
const zeb_transport* zeb_transport_for(int32_t interface_code);
