// The simplest parallel-port device: each register reads back the last byte
// written to it (0 before any), and through the driver every request comes
// back as its reply.  It knows nothing of the ECP link: the parallel-port
// camera (sim/parallel_camera_model.cpp) speaks it on its registers.
#include <array>
#include <deque>

#include "sim/description/kinds.h"

namespace sim {

namespace {

class ParallelEcho : public ParallelModel {
public:
    uint8_t read_register(uint16_t offset) override { return registers_[slot(offset)]; }
    void write_register(uint16_t offset, uint8_t value) override
    {
        registers_[slot(offset)] = value;
    }

    void receive(const uint8_t* data, size_t size) override
    {
        queued_.insert(queued_.end(), data, data + size);
    }

    size_t send(uint8_t* data, size_t size) override
    {
        size_t n = 0;
        while (n < size && !queued_.empty()) {
            data[n++] = queued_.front();
            queued_.pop_front();
        }
        return n;
    }

private:
    // Offsets 0-2 and 0x400-0x402.
    static size_t slot(uint16_t offset)
    {
        return offset >= 0x400 ? 3 + (offset - 0x400) % 3 : offset % 3;
    }

    std::array<uint8_t, 6> registers_{};
    std::deque<uint8_t> queued_;
};

}  // namespace

std::unique_ptr<ParallelModel> read_parallel_echo(const Reading&, const Shared&)
{
    return std::make_unique<ParallelEcho>();
}

}  // namespace sim
