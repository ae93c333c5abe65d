// The platform layer: the only code that talks to the operating system.
//
// Each service has the library's meaning, not the operating system's; there is
// one implementation per system under platform/win32 and platform/posix.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zp {

// ---- Time ---------------------------------------------------------------

int64_t perf_counter();    // high-resolution counter reading
int64_t perf_frequency();  // counts per second of perf_counter()
uint32_t tick_count();     // milliseconds since some fixed moment, wraps
void sleep_ms(uint32_t milliseconds);

// The C library's date and time texts: "MM/DD/YY" and "HH:MM:SS".
void date_text(char out[9]);
void time_text(char out[9]);

// ---- Debugger output ----------------------------------------------------

// Windows: OutputDebugStringA.  Linux: nothing, unless ZEB_DEBUG_OUTPUT=stderr.
// An installed hook additionally receives every text (tests capture with it).
void debugger_output(const char* text);
using debugger_hook = void (*)(const char* text, void* context);
void set_debugger_hook(debugger_hook hook, void* context);

// ---- Files --------------------------------------------------------------

// Append one block to a file: open (create when missing, never truncate),
// write at the end, close.  False when the file could not be opened or the
// write was short.
bool append_to_file(const char* path, const char* data, size_t length);

// ---- System -------------------------------------------------------------

// Start the socket library asking for version 1.1 / stop it (no-ops where
// sockets need no start).
bool sockets_start();
void sockets_stop();

// The operating system's platform identifier (Windows: GetVersionExA's
// dwPlatformId, 1 = 95 family, 2 = NT family); 0 on other systems, -1 when
// the query failed.
int os_platform_id();

// The calling thread's identifier.
uint32_t thread_id();

// ---- Synchronisation within one process ---------------------------------

// A plain, non-recursive lock; usable as a function-local static.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    alignas(8) unsigned char storage_[64];
};

class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_(m) { m_.lock(); }
    ~MutexLock() { m_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_;
};

// A thread running fn(arg); join() waits at most timeout_ms and tells whether
// the thread has ended.  A thread never joined is detached on destruction.
class Thread {
public:
    using function = void (*)(void* arg);
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    bool start(function fn, void* arg);
    bool join(uint32_t timeout_ms);
    bool running() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

constexpr uint32_t wait_forever = 0xFFFFFFFFu;

}  // namespace zp
