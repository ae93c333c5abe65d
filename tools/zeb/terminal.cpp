// The one file of the tools that asks the operating system something the
// standard library cannot tell: whether a stream is a terminal.
// scripts/check-layers lets exactly this file include the header for it.
#include "tools/zeb/terminal.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

bool error_is_terminal()
{
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

}  // namespace cli
