/*
 * Holds one serial device's pending replies, sorted by due time, between the model that produces
 * them and the line that takes them: either a pseudo-terminal server thread calling host_sent,
 * take_due and next_due, or in-process callers doing the same. mutex_ guards the queue, the claim
 * flag and the server pointer.
 */
#include "sim/bus/serial_device.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "sim/bus/device_names.h"

namespace sim {

SerialDevice::SerialDevice(std::string port, uint32_t baud, std::unique_ptr<SerialModel> model,
                           std::shared_ptr<Clock> clock)
    : port_(std::move(port)), baud_(baud), model_(std::move(model)), clock_(std::move(clock))
{
}

// The terminal's thread stops before the rest goes.
SerialDevice::~SerialDevice() { pty_.reset(); }

bool SerialDevice::named(const char* path) const { return same_name(port_, device_name(path)); }

void SerialDevice::host_sent(const uint8_t* data, size_t size, uint32_t line_baud)
{
    if (line_baud != baud_ || size == 0)
        return;
    std::vector<SerialReply> replies;
    zp::MutexLock lock(mutex_);
    model_->hear(data, size, clock_->now(), replies);
    for (SerialReply& r : replies) {
        if (r.bytes.empty())
            continue;
        // upper_bound places a reply after any already waiting for the same time, so equal times
        // keep their order of arrival; empty replies are skipped so next_due only reports times
        // with bytes behind them.
        auto at = std::upper_bound(pending_.begin(), pending_.end(), r.at,
                                   [](double t, const SerialReply& p) { return t < p.at; });
        pending_.insert(at, std::move(r));
    }
}

size_t SerialDevice::take_due(uint8_t* data, size_t size)
{
    const double now = clock_->now();
    zp::MutexLock lock(mutex_);
    size_t n = 0;
    while (n < size && !pending_.empty() && pending_.front().at <= now) {
        SerialReply& r = pending_.front();
        // A reply can be taken in parts: with room for 4 bytes of a due 6-byte reply, 4 are copied
        // and 2 stay at the front with the same time, due again on the next call.
        const size_t k = std::min(size - n, r.bytes.size());
        std::memcpy(data + n, r.bytes.data(), k);
        r.bytes.erase(r.bytes.begin(), r.bytes.begin() + std::ptrdiff_t(k));
        n += k;
        if (r.bytes.empty())
            pending_.pop_front();
    }
    return n;
}

void SerialDevice::drop_due()
{
    const double now = clock_->now();
    zp::MutexLock lock(mutex_);
    // Also drops the rest of a reply taken in part, since its time has already come.
    while (!pending_.empty() && pending_.front().at <= now)
        pending_.pop_front();
}

bool SerialDevice::replies_on_line() const
{
    const double now = clock_->now();
    zp::MutexLock lock(mutex_);
    // Served inside the process, reads take replies straight from the queue, so nothing is ever
    // between the queue and the line.
    if (!pty_)
        return true;
    // Looked at in this order: the server marks itself writing before it
    // takes a reply, and clears the mark once the reply is written.
    return (pending_.empty() || pending_.front().at > now) && !pty_->writing();
}

double SerialDevice::next_due() const
{
    zp::MutexLock lock(mutex_);
    return pending_.empty() ? std::numeric_limits<double>::infinity() : pending_.front().at;
}

std::string SerialDevice::pty_path() const
{
    zp::MutexLock lock(mutex_);
    return pty_ ? pty_->near_path() : "";
}

std::string SerialDevice::stand_behind_pty()
{
    zp::MutexLock lock(mutex_);
    // The server is made once; when it cannot start, pty_ stays empty and a later call tries
    // again.
    if (!pty_) {
        auto server = std::make_unique<PtyServer>(*this);
        if (!server->start())
            return "";
        pty_ = std::move(server);
    }
    return pty_->near_path();
}

bool SerialDevice::claim()
{
    zp::MutexLock lock(mutex_);
    if (claimed_)
        return false;
    claimed_ = true;
    return true;
}

void SerialDevice::release()
{
    zp::MutexLock lock(mutex_);
    claimed_ = false;
}

void SerialDevice::change_model(const std::function<void(SerialModel&)>& change)
{
    zp::MutexLock lock(mutex_);
    change(*model_);
}

}  // namespace sim
