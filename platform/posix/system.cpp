/*
 * POSIX answers to the system queries: sockets need no start, the platform id is always 0, thread
 * ids come from the kernel's gettid, and the last error is kept per thread.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/platform.h"

namespace zp {

bool sockets_start() { return true; }
void sockets_stop() {}

int os_platform_id() { return 0; }

uint32_t thread_id() { return uint32_t(::syscall(SYS_gettid)); }

}  // namespace zp

namespace zp {

namespace {
thread_local uint32_t t_last_error = 0;
}

uint32_t last_error() { return t_last_error; }
void set_last_error(uint32_t error) { t_last_error = error; }

}  // namespace zp
