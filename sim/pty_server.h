// A simulated serial device served behind a pseudo-terminal, on a thread of
// its own: what the host writes on the near side is heard by the device,
// and the device's replies are written back when their time comes.
#pragma once

#include <atomic>

#include "platform/platform.h"

namespace sim {

class SerialDevice;

class PtyServer {
public:
    explicit PtyServer(SerialDevice& device);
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

    SerialDevice& device_;
    zp::PseudoTerminal pty_;
    zp::Thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> writing_{false};
    bool listening_ = false;
};

}  // namespace sim
