// What a simulated USB device does with the bytes it is sent: the protocol of
// one device family, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class UsbModel {
public:
    virtual ~UsbModel() = default;
    // Bytes the host wrote to an OUT endpoint.
    virtual void receive(uint8_t endpoint, const uint8_t* data, size_t size) = 0;
    // Bytes for an IN endpoint, at most `size`; 0 when the device has nothing
    // to send.
    virtual size_t send(uint8_t endpoint, uint8_t* data, size_t size) = 0;
    // The device has cut short what it was streaming on an IN endpoint
    // (its 3-byte end was sent in its place): what is left is dropped.
    virtual void end_stream(uint8_t endpoint) { (void)endpoint; }
};

}  // namespace sim
