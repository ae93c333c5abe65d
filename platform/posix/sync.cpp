/*
 * Implements Mutex and Condition over pthreads by placement-constructing the native objects inside
 * each class's 64-byte aligned storage_ array, and the static_asserts check that they fit.
 * Condition is a friend of Mutex and reaches its storage_, so that pthread_cond_wait releases and
 * retakes the same native mutex the caller locked. Timed waits turn the relative time-out into an
 * absolute deadline on the monotonic clock.
 */
#include <pthread.h>
#include <time.h>

#include <new>

#include "platform/platform.h"

namespace zp {

static_assert(sizeof(pthread_mutex_t) <= 64, "Mutex storage too small");
static_assert(sizeof(pthread_cond_t) <= 64, "Condition storage too small");

static pthread_mutex_t* native(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

Mutex::Mutex() { pthread_mutex_init(new (storage_) pthread_mutex_t, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(native(storage_)); }
void Mutex::lock() { pthread_mutex_lock(native(storage_)); }
void Mutex::unlock() { pthread_mutex_unlock(native(storage_)); }

static pthread_cond_t* condition(unsigned char* storage)
{
    return reinterpret_cast<pthread_cond_t*>(storage);
}

// Time-outs count on the monotonic clock, so setting the date moves none.
Condition::Condition()
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(new (storage_) pthread_cond_t, &attributes);
    pthread_condattr_destroy(&attributes);
}

Condition::~Condition() { pthread_cond_destroy(condition(storage_)); }

bool Condition::wait(Mutex& mutex, uint32_t timeout_ms)
{
    if (timeout_ms == wait_forever)
        return pthread_cond_wait(condition(storage_), native(mutex.storage_)) == 0;
    timespec until{};
    // The deadline must be read from the same clock the condition was given in the constructor, or
    // the absolute time would be measured against the wrong origin.
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += time_t(timeout_ms / 1000);
    until.tv_nsec += long(timeout_ms % 1000) * 1000000L;
    // Carry the nanoseconds into seconds; e.g. 1500 ms from tv_nsec 800000000 adds 1 s and gives
    // 1300000000 ns, which becomes +1 s and 300000000 ns.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(condition(storage_), native(mutex.storage_), &until) == 0;
}

void Condition::notify_all() { pthread_cond_broadcast(condition(storage_)); }

}  // namespace zp
