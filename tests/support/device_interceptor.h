// Stands between the library and the device backend in use (the simulator's,
// while it runs) for the life of a test: every device control request first
// runs the test's hook, on the thread that makes the request.  Only devices
// opened while it stands are seen through it.  Port registers go through it
// too: each access runs the port hook, a write before it reaches the port,
// a read after (the hook may change the value read).
#pragma once

#include <cstdint>
#include <functional>

class DeviceInterceptor {
public:
    using Hook = std::function<void(uint32_t code)>;
    struct PortAccess {
        bool write;
        uint16_t address;
        uint8_t value;
    };
    using PortHook = std::function<void(PortAccess& access)>;
    explicit DeviceInterceptor(Hook hook, PortHook port_hook = nullptr);
    ~DeviceInterceptor();  // the previous router serves again
    DeviceInterceptor(const DeviceInterceptor&) = delete;
    DeviceInterceptor& operator=(const DeviceInterceptor&) = delete;
};
