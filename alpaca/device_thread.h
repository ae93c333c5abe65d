// The one thread that talks to a device.  Every library call on a device's
// handle runs here, one after the other, so the handle is never used by two
// threads at once and the device lock (ZEBLockDevice, re-entrant for this
// thread) can be held across a whole exposure while requests from other
// clients still get their turn between its steps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace alpaca {

class DeviceThread {
public:
    using Clock = std::chrono::steady_clock;

    DeviceThread();
    // Runs what is queued, then ends the thread (a scheduled tick stops).
    ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Runs `work` on the device's thread and waits up to `timeout` for its
    // result.  Nothing when it did not run in time: it is then dropped if
    // it has not started yet.
    template <class Result>
    std::optional<Result> call(std::function<Result()> work, std::chrono::milliseconds timeout);

    // Runs `work` later, without waiting.
    void post(std::function<void()> work);

    // The work that goes on by itself (an exposure, a move): `tick` runs on
    // the thread `after` from now, and again after what each run returns,
    // until a run returns nothing.
    void schedule(std::function<std::optional<std::chrono::milliseconds>()> tick,
                  std::chrono::milliseconds after);

    bool on_this_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::function<std::optional<std::chrono::milliseconds>()> tick_;
    Clock::time_point tick_at_{};
    unsigned generation_ = 0;  // counts schedules
    bool stopping_ = false;
    std::thread thread_;
};

template <class Result>
std::optional<Result> DeviceThread::call(std::function<Result()> work,
                                         std::chrono::milliseconds timeout)
{
    if (on_this_thread())
        return work();
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
        bool abandoned = false;
        bool started = false;
    };
    auto shared = std::make_shared<Shared>();
    post([shared, work = std::move(work)] {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->abandoned)
                return;
            shared->started = true;
        }
        Result r = work();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(r);
        shared->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, timeout, [&] { return shared->result.has_value(); })) {
        shared->abandoned = true;
        return std::nullopt;
    }
    return std::move(shared->result);
}

}  // namespace alpaca
