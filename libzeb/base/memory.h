// The tracked allocator: every block the library allocates is listed so that
// ZEBLibDetach can hand all of it back, even for devices never closed.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

void* zeb_mem_alloc(size_t size);
void* zeb_mem_calloc(size_t count, size_t size);
char* zeb_mem_strdup(const char* text);
char* zeb_mem_strndup(const char* text, size_t n);
void* zeb_mem_realloc(void* block, size_t size);
void zeb_mem_free(void* block);
int32_t zeb_mem_free_all();
int zeb_mem_asprintf(char** out, const char* format, ...);

// Releases an owned block if there is one, and clears the owner's pointer.
template <typename T>
void zeb_mem_release(T*& block)
{
    if (block)
        zeb_mem_free(block);
    block = nullptr;
}

// Internal steps, also used by tests.
void* zeb_mem_track(void* block);
int32_t zeb_mem_find(void* block);  // entry index, or -1 (with a warning)
int zeb_mem_untrack(void* block);   // 0, or -1 when not listed

// zeb_mem_asprintf with a chosen formatter, so both ways a formatter can
// report a too-small buffer (the needed length, or a negative value) work.
using zeb_mem_formatter = int (*)(char* buffer, size_t size, const char* format, va_list args);
int zeb_mem_vasprintf_with(zeb_mem_formatter formatter, char** out, const char* format,
                           va_list args);

// For tests only: after `successes` more allocations, every allocation fails
// (as when memory runs out) until this is called with a negative number,
// which is also how the library starts.  Returns the successes still left
// (negative: no failure pending, 0: allocations are failing).
void zeb_mem_test_fail_after(int64_t successes);
int64_t zeb_mem_test_successes_left();

struct zeb_mem_stats {
    uint32_t capacity;  // entries in the allocation list (0: no list)
    uint32_t count;     // listed blocks
};
zeb_mem_stats zeb_mem_get_stats();
