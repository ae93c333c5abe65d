// A device file opened through the simulator: what the kernel driver, the
// serial port or the parallel-port driver would answer on that handle.  A
// request a device file does not serve fails with error_invalid_function.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace sim {

class ParallelPort;
class SerialDevice;
class UsbDevice;

class OpenDevice {
public:
    virtual ~OpenDevice() = default;
    virtual bool control(uint32_t code, const void* input, uint32_t input_size, void* output,
                         uint32_t output_size, uint32_t* returned);
    virtual bool read(void* data, uint32_t size, uint32_t* got);
    virtual bool write(const void* data, uint32_t size, uint32_t* put);
    virtual bool configure_serial(uint32_t baud);
    virtual bool set_serial_timeouts(const zp::serial_timeouts& timeouts);
    virtual bool drop_serial_input();
};

// The USB kernel driver's device (usb_device.cpp answers its requests).
std::unique_ptr<OpenDevice> open_usb(std::shared_ptr<UsbDevice> device);
// A serial port served inside the process (serial_port_file.cpp); none
// when the port is taken.
std::unique_ptr<OpenDevice> open_serial(std::shared_ptr<SerialDevice> device);
// The parallel-port driver's device (parallel_driver.cpp); none when it is
// open already.
std::unique_ptr<OpenDevice> open_parallel_driver(std::shared_ptr<ParallelPort> port);

}  // namespace sim
