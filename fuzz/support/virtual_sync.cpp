// The platform's locks and conditions for the fuzz targets, in place of the
// system's (platform/posix/sync.cpp), to go with the virtual clock
// (virtual_clock.cpp): a wait with a time limit ends at once and moves the
// clock on by its length, as a sleep does there.  The targets run on one
// thread, where such a wait could only end by its time running out (a
// simulated serial device that never answers, a reply due later in
// simulated time); every waiter waits in a loop on what it looks at, as
// the platform asks, so an early end is also safe where another thread
// might have woken it.  A wait without a limit waits as the system's does.
#include <pthread.h>
#include <sched.h>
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

Condition::Condition() { pthread_cond_init(new (storage_) pthread_cond_t, nullptr); }

Condition::~Condition() { pthread_cond_destroy(condition(storage_)); }

bool Condition::wait(Mutex& mutex, uint32_t timeout_ms)
{
    if (timeout_ms == wait_forever)
        return pthread_cond_wait(condition(storage_), native(mutex.storage_)) == 0;
    // Another thread that holds the mutex gets its turn.
    mutex.unlock();
    sched_yield();
    sleep_ms(timeout_ms);
    mutex.lock();
    return false;
}

void Condition::notify_all() { pthread_cond_broadcast(condition(storage_)); }

}  // namespace zp
