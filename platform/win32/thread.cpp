/*
 * Runs a function on a new system thread and waits for it to finish. start copies fn and arg to
 * the heap for the trampoline, which frees the copy before calling fn. join closes the handle only
 * once the thread has ended, so a join that timed out can be tried again. The destructor closes
 * the handle without waiting.
 */
#include <windows.h>

#include "platform/platform.h"

namespace zp {

namespace {
struct Start {
    Thread::function fn;
    void* arg;
};

DWORD WINAPI trampoline(LPVOID p)
{
    Start s = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    s.fn(s.arg);
    return 0;
}
}  // namespace

bool Thread::start(function fn, void* arg)
{
    if (handle_)
        return false;
    auto* s = new Start{fn, arg};
    HANDLE h = CreateThread(nullptr, 0, trampoline, s, 0, nullptr);
    if (!h) {
        delete s;
        return false;
    }
    handle_ = h;
    return true;
}

bool Thread::join(uint32_t timeout_ms)
{
    if (!handle_)
        return true;
    DWORD wait = timeout_ms == wait_forever ? INFINITE : DWORD(timeout_ms);
    if (WaitForSingleObject(static_cast<HANDLE>(handle_), wait) != WAIT_OBJECT_0)
        return false;
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    return true;
}

Thread::~Thread()
{
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace zp
