/*
 * Echoes data: bytes written to an OUT endpoint queue for the IN endpoint of the same number and
 * come back in order, as many as each read holds.
 */
#include "sim/devices/echo_model.h"

#include "sim/description/kinds.h"

namespace sim {

// The echo device has nothing to configure.
std::unique_ptr<UsbModel> read_usb_echo(const Reading&, const Shared&, const UsbIdentity&)
{
    return std::make_unique<EchoModel>();
}

void EchoModel::receive(uint8_t endpoint, const uint8_t* data, size_t size)
{
    // Setting the direction bit maps OUT 0x02 to IN 0x82.
    auto& queue = queued_[uint8_t(endpoint | 0x80)];
    queue.insert(queue.end(), data, data + size);
}

size_t EchoModel::send(uint8_t endpoint, uint8_t* data, size_t size)
{
    auto& queue = queued_[endpoint];
    size_t n = 0;
    // With nothing queued, the read returns 0.
    while (n < size && !queue.empty()) {
        data[n++] = queue.front();
        queue.pop_front();
    }
    return n;
}

}  // namespace sim
