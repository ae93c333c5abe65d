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

}  // namespace zp
