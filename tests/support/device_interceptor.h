// Stands between the library and the device backend in use (the simulator's,
// while it runs) for the life of a test: every device control request first
// runs the test's hook, on the thread that makes the request.  Only devices
// opened while it stands are seen through it.  Port registers go through it
// too: each access runs the port hook, a write before it reaches the port,
// a read after (the hook may change the value read).  So do the writes on
// serial lines the router serves itself (the simulator's ports served
// inside the process): the line hook sees each with the line's time-outs
// as they were last set.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

class DeviceInterceptor {
public:
    using Hook = std::function<void(uint32_t code)>;
    struct PortAccess {
        bool write;
        uint16_t address;
        uint8_t value;
    };
    using PortHook = std::function<void(PortAccess& access)>;
    struct LineWrite {
        const uint8_t* data;
        uint32_t size;
        zp::serial_timeouts timeouts;  // in force for the read that follows
    };
    using LineHook = std::function<void(const LineWrite& write)>;
    explicit DeviceInterceptor(Hook hook, PortHook port_hook = nullptr,
                               LineHook line_hook = nullptr);
    ~DeviceInterceptor();  // the previous router serves again
    DeviceInterceptor(const DeviceInterceptor&) = delete;
    DeviceInterceptor& operator=(const DeviceInterceptor&) = delete;
};
