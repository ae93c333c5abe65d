#include <atomic>

#include "platform/os.h"
#include "platform/platform.h"

namespace zp {
namespace {
struct Hook {
    Mutex mutex;
    debugger_hook fn = nullptr;
    void* context = nullptr;
    std::atomic<bool> set{false};  // fn, read without the lock
};

Hook& hook()
{
    // Never destroyed: the library may be called from other objects' destructors
    // at exit, after function-local statics would be gone.
    static Hook& h = *new Hook;
    return h;
}
}  // namespace

void debugger_output(const char* text)
{
    os::debugger_output(text);
    Hook& h = hook();
    // The hook runs under the lock, so once it has been removed no call into
    // it is still in progress.
    MutexLock lock(h.mutex);
    if (h.fn)
        h.fn(text, h.context);
}

bool debugger_output_wanted() { return os::debugger_output_wanted() || hook().set.load(); }

void set_debugger_hook(debugger_hook fn, void* context)
{
    Hook& h = hook();
    MutexLock lock(h.mutex);
    h.fn = fn;
    h.context = context;
    h.set.store(fn != nullptr);
}

}  // namespace zp
