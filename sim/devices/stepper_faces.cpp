// The two ways a simulated wheel or focuser is attached: on the USB bus
// (requests on its command OUT endpoint, replies on its IN endpoint once
// their time has come) and on a serial line.
#include <algorithm>
#include <deque>
#include <limits>

#include "sim/bus/clock.h"
#include "sim/devices/stepper_faces.h"
#include "sim/devices/stepper_model.h"

namespace sim {

namespace {

// Puts a Stepper on the USB bus: requests on the out endpoint reach it with the clock's current
// time, and its replies wait in time order until send() finds them due.
class UsbStepper : public UsbModel {
public:
    UsbStepper(std::unique_ptr<Stepper> stepper, std::shared_ptr<Clock> clock, uint8_t out,
               uint8_t in)
        : stepper_(std::move(stepper)), clock_(std::move(clock)), out_(out), in_(in)
    {
    }

    void receive(uint8_t endpoint, const uint8_t* data, size_t size) override
    {
        // Data on any other endpoint is ignored.
        if (endpoint != out_)
            return;
        std::vector<SerialReply> replies;
        stepper_->hear(data, size, clock_->now(), replies);
        for (SerialReply& r : replies) {
            // upper_bound keeps pending_ sorted by time and places a reply after any already
            // queued for the same time, so replies due together leave in the order heard.
            auto at = std::upper_bound(pending_.begin(), pending_.end(), r.at,
                                       [](double t, const SerialReply& p) { return t < p.at; });
            pending_.insert(at, std::move(r));
        }
    }

    size_t send(uint8_t endpoint, uint8_t* data, size_t size) override
    {
        if (endpoint != in_)
            return 0;
        const double now = clock_->now();
        size_t n = 0;
        // Stops at the first reply not yet due, so a later reply never overtakes it; one call may
        // drain several due replies.
        while (n < size && !pending_.empty() && pending_.front().at <= now) {
            std::vector<uint8_t>& bytes = pending_.front().bytes;
            // A short buffer takes part of a reply and the rest stays at the front for the next
            // read; e.g. room for 3 with a 4-byte reply copies 3 and leaves 1.
            const size_t k = std::min(size - n, bytes.size());
            std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(k), data + n);
            bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(k));
            n += k;
            if (bytes.empty())
                pending_.pop_front();
        }
        return n;
    }

    double reply_due(uint8_t endpoint) const override
    {
        // Infinity means nothing is waiting on this endpoint; otherwise the earliest reply's time,
        // which may already have passed.
        if (endpoint != in_ || pending_.empty())
            return std::numeric_limits<double>::infinity();
        return pending_.front().at;
    }

    Stepper& stepper() { return *stepper_; }

private:
    std::unique_ptr<Stepper> stepper_;
    std::shared_ptr<Clock> clock_;
    uint8_t out_, in_;
    std::deque<SerialReply> pending_;  // in the order of their times
};

// On a serial line the stepper's timed replies go straight to the caller, which does the waiting.
class SerialStepper : public SerialModel {
public:
    explicit SerialStepper(std::unique_ptr<Stepper> stepper) : stepper_(std::move(stepper)) {}

    void hear(const uint8_t* data, size_t size, double now,
              std::vector<SerialReply>& replies) override
    {
        stepper_->hear(data, size, now, replies);
    }

    Stepper& stepper() { return *stepper_; }

private:
    std::unique_ptr<Stepper> stepper_;
};

}  // namespace

std::unique_ptr<UsbModel> usb_stepper(std::unique_ptr<Stepper> stepper,
                                      std::shared_ptr<Clock> clock, uint8_t out_endpoint,
                                      uint8_t in_endpoint)
{
    return std::make_unique<UsbStepper>(std::move(stepper), std::move(clock), out_endpoint,
                                        in_endpoint);
}

std::unique_ptr<SerialModel> serial_stepper(std::unique_ptr<Stepper> stepper)
{
    return std::make_unique<SerialStepper>(std::move(stepper));
}

Stepper* stepper_of(UsbModel& model)
{
    // dynamic_cast gives null for a model made elsewhere, and so this does too.
    auto* face = dynamic_cast<UsbStepper*>(&model);
    return face ? &face->stepper() : nullptr;
}

Stepper* stepper_of(SerialModel& model)
{
    auto* face = dynamic_cast<SerialStepper*>(&model);
    return face ? &face->stepper() : nullptr;
}

}  // namespace sim
