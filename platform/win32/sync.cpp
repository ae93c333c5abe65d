#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace zp {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "Mutex storage too small");
static_assert(sizeof(CONDITION_VARIABLE) <= 64, "Condition storage too small");

static CRITICAL_SECTION* native(unsigned char* storage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

Mutex::Mutex() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
Mutex::~Mutex() { DeleteCriticalSection(native(storage_)); }
void Mutex::lock() { EnterCriticalSection(native(storage_)); }
void Mutex::unlock() { LeaveCriticalSection(native(storage_)); }

static CONDITION_VARIABLE* condition(unsigned char* storage)
{
    return reinterpret_cast<CONDITION_VARIABLE*>(storage);
}

Condition::Condition() { InitializeConditionVariable(new (storage_) CONDITION_VARIABLE); }
Condition::~Condition() {}

bool Condition::wait(Mutex& mutex, uint32_t timeout_ms)
{
    return SleepConditionVariableCS(condition(storage_), native(mutex.storage_),
                                    timeout_ms == wait_forever ? INFINITE : timeout_ms) != FALSE;
}

void Condition::notify_all() { WakeAllConditionVariable(condition(storage_)); }

}  // namespace zp
