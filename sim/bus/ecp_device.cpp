#include "sim/bus/ecp_device.h"

namespace sim {

namespace {

// Offsets from the port's base.
constexpr uint16_t data_register = 0x000, status_register = 0x001, control_register = 0x002;
constexpr uint16_t fifo_register = 0x400, config_b_register = 0x401, ecr_register = 0x402;

}  // namespace

uint8_t EcpDevice::read_register(uint16_t offset)
{
    switch (offset) {
    case data_register:
        return data_;
    case status_register:
        // Not busy, no fault, selected, no paper error but for the
        // acknowledge of a reverse request, which shares its line.
        return uint8_t(0xD8 | (acknowledge() ? 0x20 : 0));
    case control_register:
        return control_;
    case fifo_register:
        if (reading())
            return ready() ? next() : 0xFF;
        return config_a_;
    case config_b_register:
        return config_b_;
    case ecr_register: {
        // Forward, the device drains the FIFO as fast as it fills.
        const bool empty = !reading() || !ready();
        return uint8_t((ecr_ & 0xFC) | (empty ? 0x01 : 0));
    }
    default:
        return 0xFF;
    }
}

void EcpDevice::write_register(uint16_t offset, uint8_t value)
{
    switch (offset) {
    case data_register:
        data_ = value;
        break;
    case control_register:
        control_ = value;
        break;
    case fifo_register:
        if (writing())
            take(value);
        else if (!ecp_mode())
            config_a_ = value;
        break;
    case config_b_register:
        config_b_ = value;
        break;
    case ecr_register:
        ecr_ = uint8_t(value & 0xFC);  // the FIFO bits are the port's to say
        break;
    default:
        break;  // the status register is read only
    }
}

void EcpDevice::receive(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        take(data[i]);
}

size_t EcpDevice::send(uint8_t* data, size_t size)
{
    size_t n = 0;
    while (n < size && ready())
        data[n++] = next();
    return n;
}

}  // namespace sim
