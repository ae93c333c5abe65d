// One simulated serial device on a named port ("COM1").
//
// The device hears only a line set to its own speed: bytes sent at another
// speed are noise it cannot frame, and it ignores them.  Its replies reach
// the line once simulated time comes to them.  The line itself is served
// either behind a pseudo-terminal, on a thread of its own (Linux: the
// system's serial code then runs end to end), or inside the process by the
// simulator's device backend (Windows).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "sim/bus/clock.h"
#include "sim/bus/pty_server.h"
#include "sim/bus/serial_model.h"

namespace sim {

class SerialDevice final : public PtyDevice {
public:
    SerialDevice(std::string port, uint32_t baud, std::unique_ptr<SerialModel> model,
                 std::shared_ptr<Clock> clock);
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    const std::string& port() const { return port_; }
    uint32_t baud() const { return baud_; }
    Clock& clock() override { return *clock_; }
    // Whether a path names this port: "COM1", "\\.\COM1", "\\?\com1".
    bool named(const char* path) const;

    // The host sent bytes on a line set to `line_baud`.
    void host_sent(const uint8_t* data, size_t size, uint32_t line_baud) override;
    // Reply bytes whose time has come, at most `size`; the count taken.
    size_t take_due(uint8_t* data, size_t size) override;
    // The host's port drops what it has received: the replies whose time
    // has come, whole or what is left of them.  Those still on their way
    // arrive later.
    void drop_due();
    // Every reply whose time has come is on the line (behind a
    // pseudo-terminal: written to it).
    bool replies_on_line() const;
    // The simulated time of the next reply byte still waiting; infinity
    // when there is none.
    double next_due() const override;

    // Serves the device behind a pseudo-terminal from now on; the path of
    // the terminal's near side, "" where the system has none.
    std::string stand_behind_pty();
    // The near side's path, "" while the device is not behind one.
    std::string pty_path() const;

    // Served inside the process, a port has one user at a time (as a port
    // opened without sharing): false when it is taken.
    bool claim();
    void release();

    // Changes the device's model while it hears nothing.
    void change_model(const std::function<void(SerialModel&)>& change);

private:
    std::string port_;
    uint32_t baud_;
    std::unique_ptr<SerialModel> model_;
    std::shared_ptr<Clock> clock_;
    mutable zp::Mutex mutex_;
    std::deque<SerialReply> pending_;  // in the order of their times
    bool claimed_ = false;
    std::unique_ptr<PtyServer> pty_;
};

}  // namespace sim
