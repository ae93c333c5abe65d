// What each operating system provides to the shared parts of the platform
// layer.  Implemented once under win32/ and once under posix/.
#pragma once

namespace zp::os {

void debugger_output(const char* text);

}  // namespace zp::os
