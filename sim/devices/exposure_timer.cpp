/*
 * Follows one exposure as a stored phase plus its start, end and readout times, and works out the
 * reported state from these and the caller's time on every query, so nothing needs ticking.
 * trigger() replays start() from the trigger time, end() pulls the end in, and stop() and
 * downloaded() both go back to idle.
 */
#include "sim/devices/exposure_timer.h"

#include <cmath>

namespace sim {

void ExposureTimer::start(double now, double seconds, double readout, bool wait_for_trigger)
{
    // Negative durations count as 0.
    seconds_ = seconds < 0 ? 0 : seconds;
    readout_ = readout < 0 ? 0 : readout;
    if (wait_for_trigger) {
        phase_ = Phase::waiting;
        return;
    }
    phase_ = Phase::running;
    start_ = now;
    end_ = now + seconds_;
}

void ExposureTimer::trigger(double now)
{
    if (phase_ == Phase::waiting)
        start(now, seconds_, readout_, false);
}

void ExposureTimer::end(double now)
{
    if (state(now) == State::exposing)
        end_ = now;
}

void ExposureTimer::stop() { phase_ = Phase::idle; }

void ExposureTimer::downloaded() { phase_ = Phase::idle; }

ExposureTimer::State ExposureTimer::state(double now) const
{
    switch (phase_) {
    case Phase::idle:
        return State::idle;
    case Phase::waiting:
        return State::waiting;
    case Phase::running:
        break;
    }
    // For a start at 10 of 2 s with 1 s of readout: exposing before 12, reading before 13, ready
    // from 13 on.
    if (now < end_)
        return State::exposing;
    if (now < end_ + readout_)
        return State::reading;
    return State::ready;
}

uint32_t ExposureTimer::remaining_ms(double now) const
{
    switch (state(now)) {
    case State::waiting:
        return uint32_t(std::ceil(seconds_ * 1000.0));
    case State::exposing:
        return uint32_t(std::ceil((end_ - now) * 1000.0));
    default:
        return 0;
    }
}

uint32_t ExposureTimer::status_word(double now) const
{
    switch (state(now)) {
    case State::waiting:
        return 1;
    case State::exposing:
        return 2;
    case State::reading:
        return 3;
    case State::ready:
        return 0x80000000u;
    case State::idle:
        break;
    }
    return 0;
}

double ExposureTimer::exposed_seconds(double now) const
{
    if (phase_ != Phase::running)
        return 0;
    // Capped at end_, so once the exposure is over this stays its full length.
    return (now < end_ ? now : end_) - start_;
}

}  // namespace sim
