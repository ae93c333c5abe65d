// A simulated serial device served behind a pseudo-terminal, on a thread of
// its own: what the host writes on the near side is heard by the device,
// and the device's replies are written back when their time comes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "sim/bus/clock.h"

namespace sim {

// The device behind the terminal, as the server sees it (a SerialDevice).
class PtyDevice {
public:
    virtual Clock& clock() = 0;
    // The simulated time of the next reply byte still waiting; infinity
    // when there is none.
    virtual double next_due() const = 0;
    // The host sent bytes on a line set to `line_baud`.
    virtual void host_sent(const uint8_t* data, size_t size, uint32_t line_baud) = 0;
    // Reply bytes whose time has come, at most `size`; the count taken.
    virtual size_t take_due(uint8_t* data, size_t size) = 0;

protected:
    ~PtyDevice() = default;
};

class PtyServer {
public:
    explicit PtyServer(PtyDevice& device);
    ~PtyServer();  // stops serving
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the terminal and starts serving; false where the system has no
    // pseudo-terminals.
    bool start();
    const char* near_path() const { return pty_.near_path(); }
    // Between taking replies from the device and having written them.
    bool writing() const { return writing_; }

private:
    static void run(void* self);
    static void clock_changed(void* self);
    void serve();

    PtyDevice& device_;
    zp::PseudoTerminal pty_;
    zp::Thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> writing_{false};
    bool listening_ = false;
};

}  // namespace sim
