#include <pthread.h>

#include <new>

#include "platform/platform.h"

namespace zp {

static_assert(sizeof(pthread_mutex_t) <= 64, "Mutex storage too small");

static pthread_mutex_t* native(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

Mutex::Mutex() { pthread_mutex_init(new (storage_) pthread_mutex_t, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(native(storage_)); }
void Mutex::lock() { pthread_mutex_lock(native(storage_)); }
void Mutex::unlock() { pthread_mutex_unlock(native(storage_)); }

static_assert(sizeof(pthread_cond_t) <= 64, "Condition storage too small");

static pthread_cond_t* native_condition(unsigned char* storage)
{
    return reinterpret_cast<pthread_cond_t*>(storage);
}

Condition::Condition() { pthread_cond_init(new (storage_) pthread_cond_t, nullptr); }
Condition::~Condition() { pthread_cond_destroy(native_condition(storage_)); }
void Condition::wait(Mutex& locked)
{
    pthread_cond_wait(native_condition(storage_), native(locked.storage_));
}
void Condition::notify_all() { pthread_cond_broadcast(native_condition(storage_)); }

}  // namespace zp
