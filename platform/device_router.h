// The platform layer: the device backends behind the device and port
// services, and the router that may stand beside the operating system's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/devices.h"

namespace zp {

// The table each device backend fills: the operating system's, and the one
// a device router brings along (below).  A backend without serial ports
// leaves the three serial entries empty (the calls then fail with
// error_invalid_function), one that does not enumerate USB devices leaves
// enumerate_usb empty.
struct DeviceBackend {
    device_handle (*open)(const char* path, unsigned access, unsigned share);
    bool (*control)(device_handle device, uint32_t code, const void* input, uint32_t input_size,
                    void* output, uint32_t output_size, uint32_t* returned);
    bool (*read)(device_handle device, void* data, uint32_t size, uint32_t* got);
    bool (*write)(device_handle device, const void* data, uint32_t size, uint32_t* put);
    bool (*close)(device_handle device);
    bool (*enumerate_usb)(usb_visitor visit, void* context, usb_enum_failure* failure);
    bool (*configure_serial)(device_handle device, uint32_t baud);
    bool (*set_serial_timeouts)(device_handle device, const serial_timeouts& timeouts);
    bool (*drop_serial_input)(device_handle device);
};

// Port registers: the operating system's, or a router's.
struct PortBackend {
    bool (*acquire)(uint16_t first, uint16_t count);
    bool (*read)(uint16_t address, uint8_t* value);
    bool (*write)(uint16_t address, uint8_t value);
};

// A device backend standing beside the operating system's: the simulator
// registers one.  While it is active it decides, path by path, who serves a
// device: itself (`served`), the operating system under another path
// (`redirected`: a pseudo-terminal standing in for a serial port, so the
// system's serial code runs), or nobody (`absent`: the path is never looked
// for among the system's devices).  It also answers the USB enumeration and
// every port register of the process.
struct DeviceRouter {
    bool (*active)();  // asked at every open, enumeration and port access
    enum class claim { served, redirected, absent };
    // For `redirected`, `system_path` (of `size` bytes) receives the path the
    // operating system opens instead.
    claim (*route)(const char* path, char* system_path, size_t size);
    DeviceBackend backend;  // opens the served paths; enumerates USB devices
    PortBackend ports;
};
// One router per process; registering another replaces it, none removes it.
void set_device_router(const DeviceRouter* router);
// The registered router, or none.
const DeviceRouter* device_router();

}  // namespace zp
