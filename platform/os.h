// What each operating system provides to the shared parts of the platform
// layer.  Implemented once under win32/ and once under posix/.
#pragma once

#include "platform/platform.h"

namespace zp::os {

void debugger_output(const char* text);

// Devices through the operating system: the kernel drivers on Windows,
// libusb (and device files) on Linux.
const DeviceBackend& device_backend();

}  // namespace zp::os
