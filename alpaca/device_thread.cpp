/*
 * Runs one worker thread whose loop puts queued work ahead of the scheduled tick. Each pass takes
 * one queued item if there is one; otherwise it runs the tick when due, or else sleeps until the
 * tick is due or something is posted. The mutex is released while work or the tick runs, so both
 * may post or schedule more.
 */
#include "alpaca/device_thread.h"

namespace alpaca {

DeviceThread::DeviceThread() : thread_([this] { run(); }) {}

DeviceThread::~DeviceThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is checked only once the queue is empty, so everything posted before
        // destruction still runs; a pending tick is abandoned.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DeviceThread::post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void DeviceThread::schedule(std::function<std::optional<std::chrono::milliseconds>()> tick,
                            std::chrono::milliseconds after)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tick_ = std::move(tick);
        tick_at_ = Clock::now() + after;
        // A new schedule replaces any earlier tick; the generation count tells the loop not to
        // overwrite it with the result of a tick that was running meanwhile.
        ++generation_;
    }
    wake_.notify_all();
}

void DeviceThread::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (stopping_)
            return;
        if (tick_ && Clock::now() >= tick_at_) {
            // Copied so it can run unlocked even if schedule replaces tick_ during the run.
            auto tick = tick_;
            const unsigned generation = generation_;
            lock.unlock();
            const auto next = tick();
            lock.lock();
            // A schedule made during the tick stands.
            if (generation == generation_) {
                // A tick returning 500 ms runs again 500 ms after it finished, not after it was
                // due.
                if (next)
                    tick_at_ = Clock::now() + *next;
                else
                    tick_ = nullptr;
            }
            continue;
        }
        if (tick_)
            wake_.wait_until(lock, tick_at_);
        else
            wake_.wait(lock);
    }
}

}  // namespace alpaca
