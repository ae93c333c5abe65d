/*
 * Keeps every block the library allocates in one process-wide list, so that zeb_mem_free_all can
 * release whatever is left in one pass. Allocation goes through the C allocator, and zeb_mem_track
 * then records the block in a free slot of a growable array; that list and every read of it are
 * guarded by one lock. Free and realloc look the block up first, and refuse an unlisted pointer
 * with a warning. A test counter can make allocations fail after a set number of successes. The
 * formatting helpers build on these calls, so their results are listed too and are released with
 * zeb_mem_free.
 */
#include "libzeb/base/memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "platform/platform.h"

namespace {

// The allocation list; the array itself comes from the plain C allocator.
void** g_entries = nullptr;
// Slots in the array, used or not.
uint32_t g_capacity = 0;
// Slots holding a block. zeb_mem_free_all checks that this count comes back to 0.
uint32_t g_count = 0;

zp::Mutex& list_lock()
{
    // Never destroyed: the library may be called from other objects' destructors
    // at exit, after function-local statics would be gone.
    static zp::Mutex& m = *new zp::Mutex;
    return m;
}

// Index of the block's entry, or -1.  Caller holds the lock.
int32_t find_locked(void* block)
{
    // A linear scan over every slot. Searching for nullptr finds a free slot the same way.
    for (uint32_t i = 0; i < g_capacity; ++i)
        if (g_entries[i] == block)
            return int32_t(i);
    return -1;
}

// Negative while no test asks allocations to fail: then one load per
// allocation is all it costs.
std::atomic<int64_t> g_test_successes_left{-1};

// Counts down toward 0 and fails once 0 is reached. With zeb_mem_test_fail_after(2), the first
// call moves 2 to 1 and the second moves 1 to 0, and both succeed. The third sees 0 and fails, and
// so does every call after it. A negative count never fails.
bool test_failure()
{
    int64_t left = g_test_successes_left.load(std::memory_order_relaxed);
    while (left > 0 && !g_test_successes_left.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

void warn_not_found(void* block)
{
    zeb_debug(ZEB_LOG_WARN, "Invalid pointer not found: %p", block);
}

}  // namespace

void* zeb_mem_track(void* block)
{
    if (!block)
        return nullptr;
    bool damaged = false;
    {
        zp::MutexLock lock(list_lock());
        // The sum is taken in 64 bits, so a count at the 32-bit limit cannot wrap to 0 and skip
        // the growth.
        if (uint64_t(g_count) + 1 > g_capacity) {
            // The first list holds 1024 slots, and each growth doubles it.
            uint32_t capacity = g_capacity ? g_capacity * 2 : 1024;
            void** grown = static_cast<void**>(std::realloc(g_entries, capacity * sizeof(void*)));
            // The new block is freed rather than leaked, and the caller sees the same null as from
            // a failed malloc. The old array stays in place.
            if (!grown) {
                std::free(block);
                return nullptr;
            }
            // New slots are zeroed so that the search for nullptr finds them.
            std::memset(grown + g_capacity, 0, (capacity - g_capacity) * sizeof(void*));
            g_entries = grown;
            g_capacity = capacity;
        }
        // While the count is below the capacity there is always a zero slot. Not finding one means
        // the count and the array disagree.
        int32_t slot = find_locked(nullptr);
        if (slot < 0) {
            damaged = true;
        } else {
            g_entries[slot] = block;
            ++g_count;
        }
    }
    // The warning is logged after the lock is released. zeb_debug takes the log's own lock.
    if (damaged) {
        zeb_debug(ZEB_LOG_WARN, "Internal memory allocation error");
        std::free(block);
        return nullptr;
    }
    return block;
}

int32_t zeb_mem_find(void* block)
{
    int32_t index;
    {
        zp::MutexLock lock(list_lock());
        // A null block is reported as not found, with the same warning as a stray pointer.
        index = block ? find_locked(block) : -1;
    }
    if (index < 0)
        warn_not_found(block);
    return index;
}

int zeb_mem_untrack(void* block)
{
    int32_t index;
    {
        zp::MutexLock lock(list_lock());
        index = block ? find_locked(block) : -1;
        if (index >= 0) {
            g_entries[index] = nullptr;
            --g_count;
        }
    }
    if (index < 0) {
        warn_not_found(block);
        return -1;
    }
    return 0;
}

void* zeb_mem_alloc(size_t size)
{
    // A failed malloc passes null to zeb_mem_track, which returns null at once.
    return test_failure() ? nullptr : zeb_mem_track(std::malloc(size));
}

void* zeb_mem_calloc(size_t count, size_t size)
{
    return test_failure() ? nullptr : zeb_mem_track(std::calloc(count, size));
}

char* zeb_mem_strdup(const char* text)
{
    // malloc is used directly here, so a test failure is counted only once for this call.
    if (!text || test_failure())
        return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length + 1);
    return static_cast<char*>(zeb_mem_track(copy));
}

// Copies at most n characters and always adds a terminator. For example ("abcdef", 3) gives "abc",
// and a shorter text stops at its own end.
char* zeb_mem_strndup(const char* text, size_t n)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (length < n && text[length])
        ++length;
    char* copy = static_cast<char*>(zeb_mem_alloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void* zeb_mem_realloc(void* block, size_t size)
{
    if (test_failure())
        return nullptr;
    void* resized = nullptr;
    bool listed;
    {
        zp::MutexLock lock(list_lock());
        int32_t index = block ? find_locked(block) : -1;
        listed = index >= 0;
        if (listed) {
            // The resize happens under the lock, so no other thread can find the old address
            // between the realloc and the update of the entry. If realloc fails, the original
            // block stays listed and usable.
            resized = std::realloc(block, size);
            if (resized)
                g_entries[index] = resized;
        }
    }
    // An unlisted block is not resized, and the caller gets null.
    if (!listed)
        warn_not_found(block);
    return resized;
}

void zeb_mem_free(void* block)
{
    if (zeb_mem_untrack(block) == 0)
        std::free(block);
}

int32_t zeb_mem_free_all()
{
    // The log's file path is one of these blocks: the log lets go of it
    // before it is released.
    zeb_debug_swap_path(nullptr);
    int32_t released = 0;
    bool damaged;
    {
        zp::MutexLock lock(list_lock());
        for (uint32_t i = 0; i < g_capacity; ++i) {
            if (g_entries[i]) {
                std::free(g_entries[i]);
                g_entries[i] = nullptr;
                ++released;
                --g_count;
            }
        }
        // Any count left after every slot was cleared means the bookkeeping went wrong earlier.
        damaged = g_count != 0;
        std::free(g_entries);
        g_entries = nullptr;
        g_capacity = 0;
        g_count = 0;
    }
    if (damaged)
        zeb_debug(ZEB_LOG_WARN, "Internal memory handling error");
    return released;
}

int zeb_mem_vasprintf_with(zeb_mem_formatter formatter, char** out, const char* format,
                           va_list args)
{
    // Starts at 100 bytes. A negative result from the formatter doubles the size, and any other
    // result gives the exact size. For example, a 250-character result first returns 250, the
    // block grows to 251 and the second try fits.
    size_t size = 100;
    char* block = static_cast<char*>(zeb_mem_alloc(size));
    if (!block)
        return -1;
    for (;;) {
        va_list copy;
        // Each formatter call uses up its va_list, so every attempt formats from a fresh copy.
        va_copy(copy, args);
        int n = formatter(block, size, format, copy);
        va_end(copy);
        if (n >= 0 && size_t(n) < size) {
            *out = block;
            return n;
        }
        size = n < 0 ? size * 2 : size_t(n) + 1;
        char* grown = static_cast<char*>(zeb_mem_realloc(block, size));
        // On a failed resize the first block is released, so nothing is left behind and *out is
        // not written.
        if (!grown) {
            zeb_mem_free(block);
            return -1;
        }
        block = grown;
    }
}

int zeb_mem_asprintf(char** out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = zeb_mem_vasprintf_with([](char* buffer, size_t size, const char* f,
                                      va_list a) { return std::vsnprintf(buffer, size, f, a); },
                                   out, format, args);
    va_end(args);
    return n;
}

void zeb_mem_test_fail_after(int64_t successes)
{
    // Every negative value is stored as -1, which turns the counter off. A value of 0 makes the
    // very next allocation fail.
    g_test_successes_left.store(successes < 0 ? -1 : successes);
}

int64_t zeb_mem_test_successes_left() { return g_test_successes_left.load(); }

zeb_mem_stats zeb_mem_get_stats()
{
    zp::MutexLock lock(list_lock());
    // Capacity and count are read under one lock, so the two numbers belong together.
    return {g_capacity, g_count};
}
