// The user's private runtime folder, where the named mutexes' lock files and
// the local connections' endpoints live: ZEB_LOCK_DIR when set, else
// $XDG_RUNTIME_DIR/libzeb, else /tmp/libzeb-<uid>.
#pragma once

#include <string>

namespace zp::posix {

std::string runtime_dir();
// Whether `dir` is a real directory (not a link) owned by this user that
// nobody else may write to, so no one can plant a link or an endpoint
// there; with `create`, made first when missing.
bool private_directory(const std::string& dir, bool create);

}  // namespace zp::posix
