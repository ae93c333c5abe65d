// A device that returns on IN endpoint (n | 0x80) whatever it was sent on
// OUT endpoint n: enough to exercise the USB transport on its own.
#pragma once

#include <deque>
#include <map>

#include "sim/bus/usb_model.h"

namespace sim {

class EchoModel : public UsbModel {
public:
    void receive(uint8_t endpoint, const uint8_t* data, size_t size) override;
    size_t send(uint8_t endpoint, uint8_t* data, size_t size) override;

private:
    std::map<uint8_t, std::deque<uint8_t>> queued_;  // by IN endpoint
};

}  // namespace sim
