// What a simulated USB device does with the bytes it is sent: the protocol of
// one device family, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace sim {

class UsbModel {
public:
    virtual ~UsbModel() = default;
    // Bytes the host wrote to an OUT endpoint.
    virtual void receive(uint8_t endpoint, const uint8_t* data, size_t size) = 0;
    // Bytes for an IN endpoint, at most `size`; 0 when the device has nothing
    // to send.
    virtual size_t send(uint8_t endpoint, uint8_t* data, size_t size) = 0;
    // When bytes that are not there yet will be ready on an IN endpoint, in
    // simulated seconds; infinity when none are coming.  A read that finds
    // nothing waits for them, up to the request's time-out, as a device
    // that takes its time to answer keeps the kernel driver waiting.
    virtual double reply_due(uint8_t endpoint) const
    {
        (void)endpoint;
        return std::numeric_limits<double>::infinity();
    }
    // The device has cut short what it was streaming on an IN endpoint
    // (its 3-byte end was sent in its place): what is left is dropped.
    virtual void end_stream(uint8_t endpoint) { (void)endpoint; }
};

}  // namespace sim
