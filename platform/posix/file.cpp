/*
 * File services on POSIX calls: appending a block, testing existence with stat, and resolving a
 * full path with realpath.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace zp {

bool append_to_file(const char* path, const char* data, size_t length)
{
    if (!path)
        return false;
    // O_APPEND puts each write at the current end; mode 0644 applies only when the file is
    // created.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ssize_t written;
    do {
        written = ::write(fd, data, length);
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    // A short write counts as failure; the rest is not retried.
    return written == ssize_t(length);
}

bool path_exists(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

bool full_path(const char* path, char* out, size_t size)
{
    char full[PATH_MAX];
    // A length equal to size leaves no room for the terminator, so it is refused.
    if (!path || !::realpath(path, full) || std::strlen(full) >= size)
        return false;
    std::memcpy(out, full, std::strlen(full) + 1);
    return true;
}

}  // namespace zp
