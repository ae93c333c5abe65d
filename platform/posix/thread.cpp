/*
 * Runs a Thread on a pthread: start heap-allocates both the pthread_t and a Start record, and the
 * trampoline copies the record and frees it before calling fn, so the record lives only through
 * start-up. handle_ owns the pthread_t until a successful join deletes it or the destructor
 * detaches it.
 */
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "platform/platform.h"

namespace zp {

namespace {
struct Start {
    Thread::function fn;
    void* arg;
};

void* trampoline(void* p)
{
    Start s = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    s.fn(s.arg);
    return nullptr;
}
}  // namespace

bool Thread::start(function fn, void* arg)
{
    if (handle_)
        return false;
    auto* t = new pthread_t;
    auto* s = new Start{fn, arg};
    // On failure both allocations are freed and handle_ stays null, so start can be tried again.
    if (pthread_create(t, nullptr, trampoline, s) != 0) {
        delete s;
        delete t;
        return false;
    }
    handle_ = t;
    return true;
}

bool Thread::join(uint32_t timeout_ms)
{
    auto* t = static_cast<pthread_t*>(handle_);
    if (!t)
        return true;
    int rc;
    if (timeout_ms == wait_forever) {
        rc = pthread_join(*t, nullptr);
    } else {
        timespec until{};
        // pthread_timedjoin_np takes an absolute deadline on the real-time clock, so the deadline
        // is built from CLOCK_REALTIME.
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += timeout_ms / 1000;
        until.tv_nsec += long(timeout_ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        rc = pthread_timedjoin_np(*t, nullptr, &until);
    }
    // On a time-out the handle is kept, so join can be called again later.
    if (rc != 0)
        return false;
    delete t;
    handle_ = nullptr;
    return true;
}

Thread::~Thread()
{
    if (auto* t = static_cast<pthread_t*>(handle_)) {
        pthread_detach(*t);
        delete t;
    }
}

}  // namespace zp
