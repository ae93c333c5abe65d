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

}  // namespace zp
