// The platform layer: locks shared by every process.
#pragma once

#include <cstdint>

namespace zp {

// One lock per name across every process, re-entrant for the thread that
// holds it (each acquisition needs its release).
using mutex_handle = void*;
mutex_handle named_mutex_open(const char* name);    // an existing one, or none
mutex_handle named_mutex_create(const char* name);  // created (not owned), or none
enum class wait_result { acquired, abandoned, failed, timed_out };
// abandoned: the previous holder died holding it; the caller now owns it.
wait_result named_mutex_wait(mutex_handle mutex);
// The same, giving up after `timeout_ms` (timed_out: not taken).
wait_result named_mutex_wait(mutex_handle mutex, uint32_t timeout_ms);
bool named_mutex_release(mutex_handle mutex);
bool named_mutex_close(mutex_handle mutex);

}  // namespace zp
