// A device on the far end of an IEEE 1284 ECP link.  The library reaches it
// two ways, and both end here as bytes in and bytes out:
// - through the parallel-port driver, which moves whole requests and
//   replies (receive, send);
// - through the port's registers, which this class models as an ECP port
//   does: the data FIFO (base+0x400), the extended control register
//   (base+0x402: the mode in bits 7-5, FIFO empty in bit 0), and the lines
//   that turn the link around (the host's reverse request, control bit 2,
//   active low; the device's acknowledge, status bit 5).  A byte written to
//   the FIFO in ECP mode with the link forward goes to the device at once;
//   with the link reversed the FIFO holds what the device has ready to
//   send, and reads empty while it has nothing.
#pragma once

#include <cstdint>

#include "sim/bus/parallel_model.h"

namespace sim {

class EcpDevice : public ParallelModel {
public:
    uint8_t read_register(uint16_t offset) final;
    void write_register(uint16_t offset, uint8_t value) final;
    void receive(const uint8_t* data, size_t size) final;
    size_t send(uint8_t* data, size_t size) final;

protected:
    // One byte from the host.
    virtual void take(uint8_t byte) = 0;
    // Whether a byte is ready to go to the host now, and taking it.
    virtual bool ready() = 0;
    virtual uint8_t next() = 0;

private:
    bool ecp_mode() const { return (ecr_ >> 5) == 3; }
    bool reversed() const { return (control_ & 0x20) != 0; }
    // The device acknowledges the host's reverse request at once.
    bool acknowledge() const { return (control_ & 0x04) != 0; }
    bool reading() const { return ecp_mode() && reversed() && !acknowledge(); }
    bool writing() const { return ecp_mode() && !reversed() && acknowledge(); }

    // As a port comes up: compatibility mode, the error interrupt off, the
    // device selected and not reset.
    uint8_t data_ = 0;
    uint8_t control_ = 0x0C;
    uint8_t config_a_ = 0x10;  // 8-bit FIFO
    uint8_t config_b_ = 0x00;
    uint8_t ecr_ = 0x04;
};

}  // namespace sim
