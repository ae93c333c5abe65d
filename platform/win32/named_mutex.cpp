#include <windows.h>

#include "platform/platform.h"

namespace zp {

mutex_handle named_mutex_open(const char* name) { return OpenMutexA(MUTEX_ALL_ACCESS, TRUE, name); }

mutex_handle named_mutex_create(const char* name) { return CreateMutexA(nullptr, FALSE, name); }

wait_result named_mutex_wait(mutex_handle mutex)
{
    switch (WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE)) {
    case WAIT_OBJECT_0:
        return wait_result::acquired;
    case WAIT_ABANDONED:
        return wait_result::abandoned;
    default:
        return wait_result::failed;
    }
}

bool named_mutex_release(mutex_handle mutex)
{
    return ReleaseMutex(static_cast<HANDLE>(mutex)) != FALSE;
}

bool named_mutex_close(mutex_handle mutex)
{
    return CloseHandle(static_cast<HANDLE>(mutex)) != FALSE;
}

}  // namespace zp
