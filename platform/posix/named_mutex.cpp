// A named lock shared by every process of the user: an flock()ed file per
// name, plus an in-process owner record that makes it re-entrant for the
// holding thread and makes the process's other threads wait.  The file holds
// the holder's process id while the lock is held; a new holder that finds it
// there knows the previous one died holding the lock (abandoned, as Windows
// reports it).  The kernel drops a dead process's flock, so nobody deadlocks.
//
// A name that is not a short, plain file name (too long for the file system,
// or with other characters than letters, digits, '-' and '_') gets a file
// named after its start and the SHA-256 of the whole name, so every name
// locks and different names never share a file.
//
// A child forked (without exec) while a thread of its parent holds a lock
// holds nothing: its copy of the owner record is cleared, and it reopens
// every lock file, because an flock belongs to the open file description,
// which the child would otherwise share with its parent and so seem to hold.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <nettle/sha2.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/posix/runtime_dir.h"

namespace zp {
namespace {

struct Shared {
    std::string path;
    int fd = -1;  // -1 when a forked child could not reopen the file
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t released = PTHREAD_COND_INITIALIZER;
    pid_t owner = 0;  // thread id of the holder, 0 when free in this process
    unsigned depth = 0;
    unsigned handles = 0;
};

struct Handle {
    std::string name;
    Shared* shared;
};

pthread_mutex_t g_registry_lock = PTHREAD_MUTEX_INITIALIZER;
std::map<std::string, Shared*>& registry()
{
    static auto* r = new std::map<std::string, Shared*>;
    return *r;
}

pid_t self() { return pid_t(::syscall(SYS_gettid)); }

// Around fork(): no record is in the middle of a change while the process is
// copied, and the child starts out holding nothing.
void before_fork()
{
    pthread_mutex_lock(&g_registry_lock);
    for (auto& [name, s] : registry())
        pthread_mutex_lock(&s->mutex);
}

void after_fork_in_parent()
{
    for (auto& [name, s] : registry())
        pthread_mutex_unlock(&s->mutex);
    pthread_mutex_unlock(&g_registry_lock);
}

void after_fork_in_child()
{
    for (auto& [name, s] : registry()) {
        s->owner = 0;
        s->depth = 0;
        pthread_cond_init(&s->released, nullptr);  // no thread of the child waits on it
        const int fd = ::open(s->path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        ::close(s->fd);
        s->fd = fd;
        pthread_mutex_unlock(&s->mutex);
    }
    pthread_mutex_unlock(&g_registry_lock);
}

pthread_once_t g_fork_handlers = PTHREAD_ONCE_INIT;

bool plain_file_name(const std::string& name)
{
    constexpr size_t suffix = sizeof ".lock" - 1;
    if (name.empty() || name.size() + suffix > NAME_MAX)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

std::string lock_file_name(const std::string& name)
{
    if (plain_file_name(name))
        return name + ".lock";
    constexpr size_t shown = 64;
    std::string file;
    for (char c : name)
        if (file.size() < shown && std::isalnum(static_cast<unsigned char>(c)))
            file += c;
    sha256_ctx context;
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_init(&context);
    sha256_update(&context, name.size(), reinterpret_cast<const uint8_t*>(name.data()));
    sha256_digest(&context, sizeof digest, digest);
    file += '#';
    for (uint8_t byte : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        file += hex;
    }
    return file + ".lock";
}

mutex_handle attach(const char* name, bool create)
{
    pthread_once(&g_fork_handlers,
                 [] { pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); });
    const std::string dir = posix::runtime_dir();
    if (!posix::private_directory(dir, create)) {
        set_last_error(error_file_not_found);
        return nullptr;
    }
    const std::string path = dir + "/" + lock_file_name(name);
    pthread_mutex_lock(&g_registry_lock);
    Shared*& shared = registry()[name];
    if (!shared) {
        int fd =
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            registry().erase(name);
            pthread_mutex_unlock(&g_registry_lock);
            set_last_error(error_file_not_found);
            return nullptr;
        }
        shared = new Shared;
        shared->path = path;
        shared->fd = fd;
    }
    ++shared->handles;
    pthread_mutex_unlock(&g_registry_lock);
    return new Handle{name, shared};
}

// The file lock is ours: leave our mark; tells whether a dead holder left
// its own behind.
bool mark_file_lock(int fd)
{
    char mark[32] = {};
    bool abandoned = pread(fd, mark, sizeof mark - 1, 0) > 0;
    int length = std::snprintf(mark, sizeof mark, "%d\n", int(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, mark, size_t(length), 0) != length) {
        // The mark only serves to detect a holder's death; the lock holds.
    }
    return abandoned;
}

void drop_file_lock(int fd)
{
    if (ftruncate(fd, 0) != 0) {
        // An unremoved mark makes the next holder report the lock abandoned.
    }
    flock(fd, LOCK_UN);
}

timespec monotonic_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec after(timespec t, uint32_t ms)
{
    t.tv_sec += time_t(ms / 1000);
    t.tv_nsec += long(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

// Milliseconds from now until `t` (on the monotonic clock), 0 when it has
// passed.
uint32_t until(const timespec& t)
{
    const timespec now = monotonic_now();
    const long long ms =
        (long long)(t.tv_sec - now.tv_sec) * 1000 + (t.tv_nsec - now.tv_nsec) / 1000000L;
    return ms > 0 ? uint32_t(ms) : 0;
}

// Another thread of this process holds the lock: waits until it lets go
// (true), or until `deadline` when there is one (false).  The condition
// waits by the wall clock; a clock set back only lengthens one wait.
bool wait_for_thread(Shared* s, const timespec* deadline)
{
    while (s->owner != 0) {
        if (!deadline) {
            pthread_cond_wait(&s->released, &s->mutex);
            continue;
        }
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const timespec until_wall = after(wall, until(*deadline));
        if (pthread_cond_timedwait(&s->released, &s->mutex, &until_wall) == ETIMEDOUT &&
            s->owner != 0)
            return false;
    }
    return true;
}

// Another process holds the lock: waits for its file lock, without limit or
// until `deadline` (flock has no time limit of its own: it is then tried
// again and again).  0 taken, else the errno that ended a timed wait
// (EWOULDBLOCK: the time is up).
int wait_for_process(int fd, const timespec* deadline)
{
    if (!deadline) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        return 0;
    }
    for (uint32_t pause = 1;; pause = pause < 16 ? pause * 2 : 16) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        const uint32_t left = until(*deadline);
        if (left == 0)
            return EWOULDBLOCK;
        sleep_ms(pause < left ? pause : left);
    }
}

wait_result wait_until(mutex_handle mutex, const timespec* deadline)
{
    if (!mutex) {
        set_last_error(error_invalid_handle);
        return wait_result::failed;
    }
    Shared* s = static_cast<Handle*>(mutex)->shared;
    const pid_t me = self();
    pthread_mutex_lock(&s->mutex);
    if (s->fd < 0) {
        pthread_mutex_unlock(&s->mutex);
        set_last_error(error_invalid_handle);
        return wait_result::failed;
    }
    if (s->owner == me) {
        ++s->depth;
        pthread_mutex_unlock(&s->mutex);
        return wait_result::acquired;
    }
    if (!wait_for_thread(s, deadline)) {
        pthread_mutex_unlock(&s->mutex);
        return wait_result::timed_out;
    }
    s->owner = me;
    s->depth = 1;
    const int fd = s->fd;
    pthread_mutex_unlock(&s->mutex);
    const int error = wait_for_process(fd, deadline);
    if (error == 0)
        return mark_file_lock(fd) ? wait_result::abandoned : wait_result::acquired;
    // Not taken after all: the process's other threads may have it.
    pthread_mutex_lock(&s->mutex);
    s->owner = 0;
    s->depth = 0;
    pthread_cond_broadcast(&s->released);
    pthread_mutex_unlock(&s->mutex);
    return error == EWOULDBLOCK ? wait_result::timed_out : wait_result::failed;
}

}  // namespace

mutex_handle named_mutex_open(const char* name) { return attach(name, false); }

mutex_handle named_mutex_create(const char* name) { return attach(name, true); }

wait_result named_mutex_wait(mutex_handle mutex) { return wait_until(mutex, nullptr); }

wait_result named_mutex_wait(mutex_handle mutex, uint32_t timeout_ms)
{
    const timespec deadline = after(monotonic_now(), timeout_ms);
    return wait_until(mutex, &deadline);
}

bool named_mutex_release(mutex_handle mutex)
{
    if (!mutex) {
        set_last_error(error_invalid_handle);
        return false;
    }
    Shared* s = static_cast<Handle*>(mutex)->shared;
    pthread_mutex_lock(&s->mutex);
    if (s->owner != self()) {
        pthread_mutex_unlock(&s->mutex);
        set_last_error(288);  // ERROR_NOT_OWNER
        return false;
    }
    if (--s->depth == 0) {
        drop_file_lock(s->fd);
        s->owner = 0;
        pthread_cond_broadcast(&s->released);
    }
    pthread_mutex_unlock(&s->mutex);
    return true;
}

bool named_mutex_close(mutex_handle mutex)
{
    auto* h = static_cast<Handle*>(mutex);
    if (!h) {
        set_last_error(error_invalid_handle);
        return false;
    }
    pthread_mutex_lock(&g_registry_lock);
    if (--h->shared->handles == 0) {
        // Like a Windows handle closed by its owner: the lock ends with it.
        if (h->shared->owner != 0)
            drop_file_lock(h->shared->fd);
        ::close(h->shared->fd);
        delete h->shared;
        registry().erase(h->name);
    }
    pthread_mutex_unlock(&g_registry_lock);
    delete h;
    return true;
}

}  // namespace zp
