// The parallel-port kernel driver of the NT family, simulated: one user of
// the port at a time; it takes the three time-outs as device control
// requests, the request with a write and gives the reply to a read.  The
// time-outs count polls of the port, and the simulated port answers at
// once: a read gets what the device has ready, fewer bytes when it has
// fewer (a row asked for before the exposure ended, a reply that stopped).
#include <cstring>

#include "sim/bus/open_device.h"
#include "sim/bus/parallel_port.h"

namespace sim {

namespace {

class OpenParallelDriver : public OpenDevice {
public:
    explicit OpenParallelDriver(std::shared_ptr<ParallelPort> port) : port_(std::move(port)) {}
    ~OpenParallelDriver() override { port_->release_driver(); }

    bool control(uint32_t code, const void* input, uint32_t input_size, void*, uint32_t,
                 uint32_t* returned) override
    {
        *returned = 0;
        uint32_t value = 0;
        if (!input || input_size < 4) {
            zp::set_last_error(zp::error_invalid_parameter);
            return false;
        }
        std::memcpy(&value, input, 4);
        if (!port_->set_timeout(code, value)) {
            zp::set_last_error(zp::error_invalid_function);
            return false;
        }
        return true;
    }

    bool write(const void* data, uint32_t size, uint32_t* put) override
    {
        port_->receive(static_cast<const uint8_t*>(data), size);
        *put = size;
        return true;
    }

    // What the device has; a short count when it has less.
    bool read(void* data, uint32_t size, uint32_t* got) override
    {
        *got = uint32_t(port_->send(static_cast<uint8_t*>(data), size));
        return true;
    }

private:
    std::shared_ptr<ParallelPort> port_;
};

}  // namespace

std::unique_ptr<OpenDevice> open_parallel_driver(std::shared_ptr<ParallelPort> port)
{
    if (!port->claim_driver()) {
        zp::set_last_error(zp::error_access_denied);
        return nullptr;
    }
    return std::make_unique<OpenParallelDriver>(std::move(port));
}

}  // namespace sim
