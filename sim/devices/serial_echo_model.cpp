// A serial device that sends back what it hears, `delay` simulated seconds
// later: enough to prove a serial line end to end (speed, time-outs, the
// clock).
#include "sim/description/kinds.h"

namespace sim {

namespace {

class SerialEcho : public SerialModel {
public:
    explicit SerialEcho(double delay) : delay_(delay) {}

    void hear(const uint8_t* data, size_t size, double now,
              std::vector<SerialReply>& replies) override
    {
        replies.push_back({now + delay_, std::vector<uint8_t>(data, data + size)});
    }

private:
    double delay_;
};

}  // namespace

std::unique_ptr<SerialModel> read_serial_echo(const Reading& device, const Shared&)
{
    const double delay = device.real("delay", 0);
    if (delay < 0)
        device.invalid("delay", "expected a number of at least 0");
    return std::make_unique<SerialEcho>(delay);
}

}  // namespace sim
