// Which file the library log writes to, as ZEBSetDebugLevel sets it.
#pragma once

#include <cstdint>

// The whole of ZEBSetDebugLevel: level 0 writes "Closing debug file." to the
// current file and forgets it; any other level moves the log to `path`
// (none: debugger output only) with the header lines, keeping the path as a
// tracked copy.  Callable from any thread.
int zeb_set_debug_level(const char* path, int32_t level);

// Its two steps, for a caller that holds the log settings' lock (that is,
// zeb_set_debug_level itself): move the log to `path`, and close its file.
int zeb_debug_open(const char* path);
int zeb_debug_close();
