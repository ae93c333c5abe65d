// The state a connection keeps in the device record.
#pragma once

#include <cstdint>

#include "../../platform/platform.h"

// Transport state (io_data).
struct zeb_io_data {
    zp::device_handle handle;    // the opened device file; invalid when none
    int32_t port;                // parallel port base address (Windows 95 family)
    int32_t direction;           // parallel port: 0 unknown, 1 forward, 2 reverse
    uint8_t saved_registers[6];  // parallel port registers restored on disconnect
};

// System state (sys_data).
struct zeb_sys_data {
    zp::mutex_handle mutex;  // the device's named mutex, or none
    int32_t os_platform;     // 1 Windows 95 family, 2 NT family, 0 otherwise
};
