#include "sim/bus/pty_server.h"

namespace sim {

PtyServer::PtyServer(PtyDevice& device) : device_(device) {}

bool PtyServer::start()
{
    if (!pty_.open())
        return false;
    // A reply waiting for simulated time is due sooner when the clock is
    // advanced or rescaled: the thread then looks again.
    device_.clock().listen(clock_changed, this);
    listening_ = true;
    return thread_.start(run, this);
}

PtyServer::~PtyServer()
{
    if (listening_)
        device_.clock().unlisten(this);
    stop_ = true;
    pty_.wake();
    thread_.join(zp::wait_forever);
}

void PtyServer::run(void* self) { static_cast<PtyServer*>(self)->serve(); }

void PtyServer::clock_changed(void* self) { static_cast<PtyServer*>(self)->pty_.wake(); }

void PtyServer::serve()
{
    uint8_t heard[256], reply[256];
    while (!stop_) {
        const uint32_t wait = device_.clock().real_ms_until(device_.next_due());
        const int n = pty_.read(heard, sizeof heard, wait);
        if (n < 0)
            return;  // the terminal failed: the device is gone from the line
        if (n > 0)
            device_.host_sent(heard, size_t(n), pty_.baud());
        writing_ = true;
        for (size_t k; (k = device_.take_due(reply, sizeof reply)) > 0;)
            if (!pty_.write(reply, uint32_t(k)))
                break;
        writing_ = false;
    }
}

}  // namespace sim
