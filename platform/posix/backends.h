// The Linux device backends: which one opens a path is decided in device.cpp.
#pragma once

#include "platform/platform.h"

namespace zp::posix {

const DeviceBackend& libusb_backend();       // the USB kernel-driver contract (usb_backend.cpp)
const DeviceBackend& serial_line_backend();  // terminals as serial ports (serial_line.cpp)

}  // namespace zp::posix
