/*
 * Simulated time is kept as base_ plus the real time since the perf_counter reading real_base_,
 * divided by the scale. Every change (rescale, advance, wake, stop) updates the state under one
 * mutex, increments generation_, wakes every waiter on changed_ and calls each listener. A waiter
 * passes the generation it last saw, so a change made between its look and its wait ends the wait
 * at once.
 */
#include "sim/bus/clock.h"

#include <cmath>

namespace sim {

namespace {
double real_seconds(int64_t counts) { return double(counts) / double(zp::perf_frequency()); }
}  // namespace

// A non-positive scale becomes 0, the manual clock; real_base_ is read now, so simulated time
// starts at 0.
Clock::Clock(double scale) : scale_(scale > 0 ? scale : 0), real_base_(zp::perf_counter()) {}

double Clock::now_locked() const
{
    if (scale_ == 0)
        return base_;
    // E.g. at scale 0.01, 0.1 real seconds since real_base_ add 10 simulated seconds to base_.
    return base_ + real_seconds(zp::perf_counter() - real_base_) / scale_;
}

double Clock::now() const
{
    zp::MutexLock lock(mutex_);
    return now_locked();
}

double Clock::scale() const
{
    zp::MutexLock lock(mutex_);
    return scale_;
}

void Clock::changed_locked()
{
    // Bumping generation_ before notifying lets a waiter whose seen value is stale stop waiting
    // even if it missed the notification.
    ++generation_;
    changed_.notify_all();
    for (const auto& l : listeners_)
        l.first(l.second);
}

void Clock::set_scale(double scale)
{
    zp::MutexLock lock(mutex_);
    // Rebasing before the scale changes keeps now() continuous: the time so far is fixed at the
    // old scale, and only later real time runs at the new one.
    base_ = now_locked();
    real_base_ = zp::perf_counter();
    scale_ = scale > 0 ? scale : 0;
    changed_locked();
}

void Clock::advance(double seconds)
{
    if (!(seconds > 0))
        return;
    zp::MutexLock lock(mutex_);
    base_ += seconds;
    changed_locked();
}

uint32_t Clock::real_ms_until(double when) const
{
    zp::MutexLock lock(mutex_);
    const double left = when - now_locked();
    if (left <= 0)
        return 0;
    // Manual time, or a moment at infinity, is never reached by waiting alone.
    if (scale_ == 0 || std::isinf(when))
        return zp::wait_forever;
    // Never wait_forever itself: time does get there on its own.
    const double ms = std::ceil(left * scale_ * 1000.0);
    // E.g. 2 simulated seconds left at scale 0.5 gives 1000 ms; anything huge is capped one below
    // wait_forever.
    return ms >= double(zp::wait_forever - 1) ? zp::wait_forever - 1 : uint32_t(ms);
}

uint64_t Clock::generation() const
{
    zp::MutexLock lock(mutex_);
    return generation_;
}

void Clock::wake()
{
    zp::MutexLock lock(mutex_);
    changed_locked();
}

void Clock::wait_for_change(uint32_t real_ms) { wait_for_change(generation(), real_ms); }

void Clock::wait_for_change(uint64_t seen, uint32_t real_ms)
{
    zp::MutexLock lock(mutex_);
    const int64_t start = zp::perf_counter();
    // The loop survives spurious wakeups and recomputes what is left of real_ms, returning once it
    // is spent, or once stopped or the generation moves.
    while (!stopped_ && generation_ == seen) {
        uint32_t wait = real_ms;
        if (real_ms != zp::wait_forever) {
            const double spent = real_seconds(zp::perf_counter() - start) * 1000.0;
            if (spent >= real_ms)
                return;
            wait = uint32_t(std::ceil(real_ms - spent));
        }
        changed_.wait(mutex_, wait);
    }
}

void Clock::listen(listener call, void* context)
{
    zp::MutexLock lock(mutex_);
    listeners_.emplace_back(call, context);
}

void Clock::unlisten(void* context)
{
    zp::MutexLock lock(mutex_);
    for (auto it = listeners_.begin(); it != listeners_.end();)
        it = it->second == context ? listeners_.erase(it) : it + 1;
}

void Clock::stop()
{
    zp::MutexLock lock(mutex_);
    stopped_ = true;
    changed_locked();
}

bool Clock::stopped() const
{
    zp::MutexLock lock(mutex_);
    return stopped_;
}

}  // namespace sim
