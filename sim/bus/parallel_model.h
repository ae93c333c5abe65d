// What a simulated parallel-port device does.  It is reached two ways: the
// library programs the port's registers itself (offsets 0-2 and
// 0x400-0x402 from the port's base), or it goes through the parallel-port
// kernel driver, which moves whole requests and replies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class ParallelModel {
public:
    virtual ~ParallelModel() = default;
    virtual uint8_t read_register(uint16_t offset) = 0;
    virtual void write_register(uint16_t offset, uint8_t value) = 0;
    // Through the driver: the request bytes written, the reply bytes read
    // (at most `size`; 0 when the device has nothing to send).
    virtual void receive(const uint8_t* data, size_t size) = 0;
    virtual size_t send(uint8_t* data, size_t size) = 0;
};

}  // namespace sim
