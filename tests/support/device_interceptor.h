// Stands between the library and the device backend in use (the simulator's,
// while it runs) for the life of a test: every device control request first
// runs the test's hook, on the thread that makes the request.  Only devices
// opened while it stands are seen through it.
#pragma once

#include <cstdint>
#include <functional>

class DeviceInterceptor {
public:
    using Hook = std::function<void(uint32_t code)>;
    explicit DeviceInterceptor(Hook hook);
    ~DeviceInterceptor();  // the previous router serves again
    DeviceInterceptor(const DeviceInterceptor&) = delete;
    DeviceInterceptor& operator=(const DeviceInterceptor&) = delete;
};
