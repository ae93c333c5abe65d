/*
 * Chooses the runtime folder from the environment, else a uid-named folder in /tmp, and checks it
 * before it is used.
 */
#include "platform/posix/runtime_dir.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::posix {

std::string runtime_dir()
{
    if (const char* dir = getenv("ZEB_LOCK_DIR"); dir && *dir)
        return dir;
    if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/libzeb";
    return "/tmp/libzeb-" + std::to_string(getuid());
}

bool private_directory(const std::string& dir, bool create)
{
    if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat, not stat, so a symbolic link to a directory fails S_ISDIR; umask only clears bits, so
    // mkdir's 0700 passes the write test.
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace zp::posix
