#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace zp {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "Mutex storage too small");

static CRITICAL_SECTION* native(unsigned char* storage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

Mutex::Mutex() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
Mutex::~Mutex() { DeleteCriticalSection(native(storage_)); }
void Mutex::lock() { EnterCriticalSection(native(storage_)); }
void Mutex::unlock() { LeaveCriticalSection(native(storage_)); }

static_assert(sizeof(CONDITION_VARIABLE) <= 64, "Condition storage too small");

static CONDITION_VARIABLE* native_condition(unsigned char* storage)
{
    return reinterpret_cast<CONDITION_VARIABLE*>(storage);
}

// Condition variables need no clean-up on Windows.
Condition::Condition() { InitializeConditionVariable(new (storage_) CONDITION_VARIABLE); }
Condition::~Condition() {}
void Condition::wait(Mutex& locked)
{
    SleepConditionVariableCS(native_condition(storage_), native(locked.storage_), INFINITE);
}
void Condition::notify_all() { WakeAllConditionVariable(native_condition(storage_)); }

}  // namespace zp
