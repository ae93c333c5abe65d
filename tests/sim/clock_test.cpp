// Simulated time: scaled against real time, or moved by hand.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platform.h"
#include "sim/bus/clock.h"
#include "sim/sim.h"

namespace {

double real_seconds_since(int64_t start)
{
    return double(zp::perf_counter() - start) / double(zp::perf_frequency());
}

// How the simulator's devices wait for a simulated moment.
void wait_until(sim::Clock& clock, double moment)
{
    while (!clock.stopped() && clock.now() < moment)
        clock.wait_for_change(clock.real_ms_until(moment));
}

TEST(Clock, ManualTimeMovesOnlyWhenAdvanced)
{
    sim::Clock clock(0);
    EXPECT_TRUE(clock.manual());
    zp::sleep_ms(20);
    EXPECT_EQ(clock.now(), 0.0);
    clock.advance(2.5);
    EXPECT_EQ(clock.now(), 2.5);
    clock.advance(-1);  // time never runs back
    EXPECT_EQ(clock.now(), 2.5);
    EXPECT_EQ(clock.real_ms_until(2.5), 0u);
    EXPECT_EQ(clock.real_ms_until(3.0), zp::wait_forever);  // only advance() gets there
}

TEST(Clock, ScaleIsRealSecondsPerSimulatedSecond)
{
    sim::Clock clock(0.01);  // 5 simulated seconds in about 50 ms
    const int64_t start = zp::perf_counter();
    wait_until(clock, 5.0);
    const double real = real_seconds_since(start);
    EXPECT_GE(clock.now(), 5.0);
    EXPECT_GE(real, 0.045);  // never early
    EXPECT_LT(real, 2.5);    // and not at the pace of real time
    // What is left to wait is scaled the same way.
    sim::Clock half(0.5);
    const uint32_t ms = half.real_ms_until(half.now() + 2.0);
    EXPECT_GT(ms, 900u);
    EXPECT_LE(ms, 1001u);
}

TEST(Clock, RescalingCarriesOnFromTheSameMoment)
{
    sim::Clock clock(0);
    clock.advance(10);
    clock.set_scale(1000);  // a simulated second now takes 1000 real ones
    zp::sleep_ms(10);
    EXPECT_GE(clock.now(), 10.0);
    EXPECT_LT(clock.now(), 10.01);
    clock.set_scale(0);
    const double frozen = clock.now();
    zp::sleep_ms(10);
    EXPECT_EQ(clock.now(), frozen);
}

struct Waiter {
    sim::Clock* clock;
    double until;
    std::atomic<bool> done{false};
    static void run(void* self)
    {
        auto* w = static_cast<Waiter*>(self);
        wait_until(*w->clock, w->until);
        w->done = true;
    }
};

TEST(Clock, AWaitEndsWhenTimeIsAdvancedPastIt)
{
    sim::Clock clock(0);
    Waiter waiter{&clock, 3.0};
    zp::Thread thread;
    ASSERT_TRUE(thread.start(Waiter::run, &waiter));
    clock.advance(1.0);
    EXPECT_FALSE(thread.join(50));  // still two simulated seconds to go
    EXPECT_FALSE(waiter.done);
    clock.advance(2.0);
    ASSERT_TRUE(thread.join(5000));
    EXPECT_TRUE(waiter.done);
    EXPECT_FALSE(clock.stopped());
}

TEST(Clock, StoppingEndsEveryWait)
{
    sim::Clock clock(0);
    Waiter waiter{&clock, 100.0};
    zp::Thread thread;
    ASSERT_TRUE(thread.start(Waiter::run, &waiter));
    clock.stop();
    ASSERT_TRUE(thread.join(5000));
    EXPECT_TRUE(clock.stopped());
    EXPECT_EQ(clock.now(), 0.0);
    const int64_t start = zp::perf_counter();
    clock.wait_for_change(zp::wait_forever);  // returns at once
    EXPECT_LT(real_seconds_since(start), 5.0);
}

TEST(Clock, ListenersAndWaitersHearOfEveryChange)
{
    sim::Clock clock(0);
    int told = 0;
    clock.listen([](void* context) { ++*static_cast<int*>(context); }, &told);
    clock.advance(1);
    clock.set_scale(0.5);
    clock.advance(0);  // no change, nobody told
    EXPECT_EQ(told, 2);
    clock.unlisten(&told);
    clock.advance(1);
    EXPECT_EQ(told, 2);

    // A change wakes a waiter at once; without one it waits its time out.
    const int64_t start = zp::perf_counter();
    clock.wait_for_change(30);
    EXPECT_GE(real_seconds_since(start), 0.025);
}

// The description chooses the scale; tests switch to manual time and move it.
TEST(SimulatedTime, DescriptionChoosesTheScale)
{
    ASSERT_TRUE(sim::configure(R"({"time_scale": 0.001})"));
    zp::sleep_ms(20);
    EXPECT_GE(sim::simulated_time(), 19.0);  // 20 ms of real time: 20 simulated seconds

    ASSERT_TRUE(sim::configure(R"({"time_scale": 0})"));
    zp::sleep_ms(20);
    EXPECT_EQ(sim::simulated_time(), 0.0);
    sim::advance_time(3);
    EXPECT_EQ(sim::simulated_time(), 3.0);

    ASSERT_TRUE(sim::configure("{}"));  // real time, from 0 again
    sim::set_time_scale(0);
    const double t = sim::simulated_time();
    EXPECT_LT(t, 1.0);
    zp::sleep_ms(10);
    EXPECT_EQ(sim::simulated_time(), t);
    sim::disable();
    EXPECT_EQ(sim::simulated_time(), 0.0);
}

}  // namespace
