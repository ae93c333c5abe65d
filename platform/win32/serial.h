// Serial ports through the system's communications calls, on handles the
// kernel-driver backend opened (device.cpp puts them in its table).
#pragma once

#include "platform/platform.h"

namespace zp::win32 {

bool configure_serial(device_handle device, uint32_t baud);
bool set_serial_timeouts(device_handle device, const serial_timeouts& timeouts);
bool drop_serial_input(device_handle device);

}  // namespace zp::win32
