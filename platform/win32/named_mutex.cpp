/*
 * Opens, creates, waits on, releases and closes system named mutexes, passing the handles through
 * as mutex_handle. Waits map the system result onto wait_result: abandoned means an earlier owner
 * exited while holding the mutex, and the caller now owns it. Create opens the existing mutex when
 * the name is already taken, and it never takes ownership itself.
 */
#include <windows.h>

#include "platform/platform.h"

namespace zp {

mutex_handle named_mutex_open(const char* name) { return OpenMutexA(MUTEX_ALL_ACCESS, TRUE, name); }

mutex_handle named_mutex_create(const char* name) { return CreateMutexA(nullptr, FALSE, name); }

namespace {

wait_result wait_for(mutex_handle mutex, DWORD timeout_ms)
{
    switch (WaitForSingleObject(static_cast<HANDLE>(mutex), timeout_ms)) {
    case WAIT_OBJECT_0:
        return wait_result::acquired;
    case WAIT_ABANDONED:
        return wait_result::abandoned;
    case WAIT_TIMEOUT:
        return wait_result::timed_out;
    default:
        return wait_result::failed;
    }
}

}  // namespace

wait_result named_mutex_wait(mutex_handle mutex) { return wait_for(mutex, INFINITE); }

wait_result named_mutex_wait(mutex_handle mutex, uint32_t timeout_ms)
{
    // INFINITE is all bits set: a time just below it is as good as for ever.
    return wait_for(mutex, timeout_ms == INFINITE ? INFINITE - 1 : timeout_ms);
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
