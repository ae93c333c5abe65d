// One simulated parallel port and the device on it.  The port is reached by
// its registers at `base` (base+0..2, base+0x400..0x402), where the library
// programs the port itself, or by its name through the parallel-port kernel
// driver ("\\.\ccdpar0").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "sim/bus/parallel_model.h"
#include "sim/bus/world.h"

namespace sim {

class ParallelPort {
public:
    ParallelPort(std::string name, uint16_t base, std::unique_ptr<ParallelModel> model,
                 std::shared_ptr<World> world);

    const std::string& name() const { return name_; }
    uint16_t base() const { return base_; }
    // Whether a path names the port's driver device: "\\.\ccdpar0" (any case).
    bool named(const char* path) const;
    // Whether an address is one of the port's six registers.
    bool holds(uint32_t address) const;

    // Registers are used as far as they were acquired, as on a real system.
    void acquire(uint32_t address);
    bool read_register(uint16_t address, uint8_t* value);
    bool write_register(uint16_t address, uint8_t value);

    // The driver's device has one user at a time, as the driver opens it
    // without sharing: false when it is open already.
    bool claim_driver();
    void release_driver();

    // The driver's side: its three time-outs (published in the world as
    // "<name>.write_timeout", "<name>.direction_timeout" and
    // "<name>.read_timeout"), the request and the reply.
    bool set_timeout(uint32_t code, uint32_t value);
    void receive(const uint8_t* data, size_t size);
    size_t send(uint8_t* data, size_t size);

    // Changes the device's model while neither way reaches it.
    void change_model(const std::function<void(ParallelModel&)>& change);

private:
    std::string name_;
    uint16_t base_;
    std::unique_ptr<ParallelModel> model_;
    std::shared_ptr<World> world_;
    zp::Mutex mutex_;
    unsigned granted_ = 0;  // bit i: register i of base+0..2, base+0x400..0x402
    bool driver_open_ = false;
};

}  // namespace sim
