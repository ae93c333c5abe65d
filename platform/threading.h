// The platform layer: locks, waiting and threads within one process.
#pragma once

#include <cstdint>

namespace zp {

// A plain, non-recursive lock; usable as a function-local static.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class Condition;
    alignas(8) unsigned char storage_[64];
};

class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_(m) { m_.lock(); }
    ~MutexLock() { m_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_;
};

// Waiting under a Mutex until another thread changes what the waiter looks at.
class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    // Releases `mutex` (which the caller holds), sleeps until notified or
    // until timeout_ms have passed (wait_forever: no limit), and takes the
    // mutex again.  False when the time ran out.  A waiter may also wake
    // without a notification, so it waits in a loop on what it looks at.
    bool wait(Mutex& mutex, uint32_t timeout_ms);
    void notify_all();

private:
    alignas(8) unsigned char storage_[64];
};

// A thread running fn(arg); join() waits at most timeout_ms and tells whether
// the thread has ended.  A thread never joined is detached on destruction.
class Thread {
public:
    using function = void (*)(void* arg);
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    bool start(function fn, void* arg);
    bool join(uint32_t timeout_ms);
    bool running() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

constexpr uint32_t wait_forever = 0xFFFFFFFFu;

}  // namespace zp
