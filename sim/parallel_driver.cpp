// The parallel-port kernel driver of the NT family, simulated: it takes the
// three time-outs as device control requests, the request with a write and
// gives the reply to a read.
#include <cstring>

#include "sim/open_device.h"
#include "sim/parallel_port.h"

namespace sim {

namespace {

class OpenParallelDriver : public OpenDevice {
public:
    explicit OpenParallelDriver(std::shared_ptr<ParallelPort> port) : port_(std::move(port)) {}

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
    return std::make_unique<OpenParallelDriver>(std::move(port));
}

}  // namespace sim
