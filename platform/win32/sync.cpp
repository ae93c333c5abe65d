#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace zp {

// A slim reader/writer lock taken exclusively: like the pthread mutex on
// Linux it is not re-entrant, so a thread locking twice deadlocks on every
// system alike instead of passing unnoticed on one.
static_assert(sizeof(SRWLOCK) <= 64, "Mutex storage too small");
static_assert(sizeof(CONDITION_VARIABLE) <= 64, "Condition storage too small");

static SRWLOCK* native(unsigned char* storage) { return reinterpret_cast<SRWLOCK*>(storage); }

Mutex::Mutex() { InitializeSRWLock(new (storage_) SRWLOCK); }
Mutex::~Mutex() {}
void Mutex::lock() { AcquireSRWLockExclusive(native(storage_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(native(storage_)); }

static CONDITION_VARIABLE* condition(unsigned char* storage)
{
    return reinterpret_cast<CONDITION_VARIABLE*>(storage);
}

Condition::Condition() { InitializeConditionVariable(new (storage_) CONDITION_VARIABLE); }
Condition::~Condition() {}

bool Condition::wait(Mutex& mutex, uint32_t timeout_ms)
{
    return SleepConditionVariableSRW(condition(storage_), native(mutex.storage_),
                                     timeout_ms == wait_forever ? INFINITE : timeout_ms,
                                     0) != FALSE;
}

void Condition::notify_all() { WakeAllConditionVariable(condition(storage_)); }

}  // namespace zp
