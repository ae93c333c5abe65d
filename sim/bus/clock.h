// Simulated time.
//
// The time scale is the number of real seconds one simulated second takes:
// a simulated duration d passes in d x scale real seconds.  At 0.01 a
// 10-second exposure takes a tenth of a real second; at 1 devices keep real
// time.  Scale 0 is the manual clock: simulated time stands still until
// advance() moves it, so tests of timed behaviour never sleep.
//
// Only the devices keep simulated time.  The library is the product and
// keeps real time (its retry pauses, its polling, the serial time-outs).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace sim {

class Clock {
public:
    explicit Clock(double scale = 1.0);
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Simulated seconds since the clock was made.
    double now() const;
    double scale() const;
    bool manual() const { return scale() == 0; }
    // From now on simulated time runs at this scale (0: manual); now() goes
    // on from where it is.
    void set_scale(double scale);
    // Moves simulated time forward (at any scale); negative amounts are
    // ignored, time never runs back.
    void advance(double seconds);

    // Real milliseconds until simulated time reaches `when`, rounded up: 0
    // once it has, zp::wait_forever when only advance() can take it there.
    uint32_t real_ms_until(double when) const;
    // Waits at most real_ms, or until the clock is advanced, rescaled or
    // stopped.  Something waiting for a simulated moment waits in a loop:
    // wait_for_change(real_ms_until(moment)) until now() reaches it.
    void wait_for_change(uint32_t real_ms);
    // The same, counting from the change `seen` (what generation() said
    // before the waiter last looked at what it waits for), so that a change
    // made in between is not missed.
    void wait_for_change(uint64_t seen, uint32_t real_ms);
    // Counts the clock's changes.
    uint64_t generation() const;
    // Ends the waits of wait_for_change as a change would, without changing
    // the time: something a waiter looks at has changed (a device was
    // unplugged).
    void wake();

    // Told after every advance, rescale and stop, on the thread that made
    // it and under the clock's lock: a listener must not call the clock.
    using listener = void (*)(void* context);
    void listen(listener call, void* context);
    void unlisten(void* context);

    // Ends every wait for good: the devices are going away.
    void stop();
    bool stopped() const;

private:
    double now_locked() const;
    void changed_locked();

    mutable zp::Mutex mutex_;
    zp::Condition changed_;
    double scale_;
    double base_ = 0;          // simulated seconds at real_base_
    int64_t real_base_ = 0;    // perf_counter() reading
    uint64_t generation_ = 0;  // counts changes, for wait_for_change
    bool stopped_ = false;
    std::vector<std::pair<listener, void*>> listeners_;
};

}  // namespace sim
