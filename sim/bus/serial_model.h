// What a simulated serial device does with the bytes it hears: the protocol
// of one device, byte for byte, and how long it takes to answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Bytes the device sends once simulated time reaches `at`.
struct SerialReply {
    double at;
    std::vector<uint8_t> bytes;
};

class SerialModel {
public:
    virtual ~SerialModel() = default;
    // Bytes from the host, heard at simulated time `now`; the device's
    // answers go into `replies`.
    virtual void hear(const uint8_t* data, size_t size, double now,
                      std::vector<SerialReply>& replies) = 0;
};

}  // namespace sim
