/*
 * Routes one simulated parallel port's two ways in to its device model: register reads and writes
 * by absolute address, allowed only for registers acquired first, and the kernel driver's whole
 * requests, replies and time-outs. Each call that reaches the model or the grant and driver flags
 * holds mutex_, so the model sees one caller at a time.
 */
#include "sim/bus/parallel_port.h"

#include <cstring>

#include "libzeb/contract/kernel_driver.h"
#include "sim/bus/device_names.h"

namespace sim {

ParallelPort::ParallelPort(std::string name, uint16_t base, std::unique_ptr<ParallelModel> model,
                           std::shared_ptr<World> world)
    : name_(std::move(name)), base_(base), model_(std::move(model)), world_(std::move(world))
{
}

bool ParallelPort::named(const char* path) const
{
    return std::strncmp(path, "\\\\.\\", 4) == 0 && same_name(name_, path + 4);
}

bool ParallelPort::holds(uint32_t address) const
{
    return (address >= base_ && address < base_ + 3u) ||
           (address >= base_ + 0x400u && address < base_ + 0x403u);
}

namespace {
// Maps a register offset to its bit in granted_: offsets 0..2 give bits 0..2 and 0x400..0x402 give
// bits 3..5, so offset 0x401 gives 1 << 4.
unsigned register_bit(uint32_t offset)
{
    return 1u << (offset >= 0x400 ? 3 + offset - 0x400 : offset);
}
}  // namespace

void ParallelPort::acquire(uint32_t address)
{
    zp::MutexLock lock(mutex_);
    granted_ |= register_bit(address - base_);
}

bool ParallelPort::read_register(uint16_t address, uint8_t* value)
{
    zp::MutexLock lock(mutex_);
    // The grant is checked on every access, not only at acquire, so a register never acquired
    // fails with access denied.
    if (!(granted_ & register_bit(uint32_t(address - base_)))) {
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
    *value = model_->read_register(uint16_t(address - base_));
    return true;
}

bool ParallelPort::write_register(uint16_t address, uint8_t value)
{
    zp::MutexLock lock(mutex_);
    if (!(granted_ & register_bit(uint32_t(address - base_)))) {
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
    model_->write_register(uint16_t(address - base_), value);
    return true;
}

bool ParallelPort::claim_driver()
{
    zp::MutexLock lock(mutex_);
    if (driver_open_)
        return false;
    driver_open_ = true;
    return true;
}

void ParallelPort::release_driver()
{
    zp::MutexLock lock(mutex_);
    driver_open_ = false;
}

// Takes no lock, as it touches only the world. An unknown code gives false; on a port named
// ccdpar0 the write code sets ccdpar0.write_timeout.
bool ParallelPort::set_timeout(uint32_t code, uint32_t value)
{
    const char* which = code == ZEB_PAR_IOCTL_SET_WRITE_TIMEOUT       ? "write_timeout"
                        : code == ZEB_PAR_IOCTL_SET_DIRECTION_TIMEOUT ? "direction_timeout"
                        : code == ZEB_PAR_IOCTL_SET_READ_TIMEOUT      ? "read_timeout"
                                                                      : nullptr;
    if (!which)
        return false;
    world_->set(name_ + "." + which, value);
    return true;
}

void ParallelPort::receive(const uint8_t* data, size_t size)
{
    zp::MutexLock lock(mutex_);
    model_->receive(data, size);
}

size_t ParallelPort::send(uint8_t* data, size_t size)
{
    zp::MutexLock lock(mutex_);
    return model_->send(data, size);
}

void ParallelPort::change_model(const std::function<void(ParallelModel&)>& change)
{
    zp::MutexLock lock(mutex_);
    change(*model_);
}

}  // namespace sim
