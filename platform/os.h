// What each operating system provides to the shared parts of the platform
// layer.  Implemented once under win32/ and once under posix/.
#pragma once

#include "platform/platform.h"

namespace zp::os {

void debugger_output(const char* text);
bool debugger_output_wanted();

// The backend that opens `path` through the operating system: on Windows the
// kernel drivers' (serial ports included); on Linux serial ports are device
// files and everything else goes to libusb.
const DeviceBackend& device_backend_for(const char* path);
// The backend that enumerates the system's USB devices.
const DeviceBackend& usb_backend();

// Port registers without a router; access is granted or refused here, the
// shared layer then keeps to what was granted.
const PortBackend& port_backend();
// The port backend of a system or processor that grants no port registers:
// it refuses every request (platform/no_ports.cpp).
const PortBackend& no_port_backend();

}  // namespace zp::os
