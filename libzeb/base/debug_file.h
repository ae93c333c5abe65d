// Which file the library log writes to, as ZEBSetDebugLevel sets it.
#pragma once

#include <cstdint>

// Moves the log to `path` (none: debugger output only), with the header
// lines; the path is kept as a tracked copy.
int zeb_debug_open(const char* path);
// Writes "Closing debug file." to the current file and forgets it.
int zeb_debug_close();
// The whole of ZEBSetDebugLevel.
int zeb_set_debug_level(const char* path, int32_t level);
