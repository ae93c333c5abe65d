// The library log: every line goes to the debugger output and, while a log
// file is set, is appended to that file.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

#if defined(__GNUC__)
#define ZEB_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZEB_PRINTF(f, a)
#endif

// Callable from any thread, at any time (before attach and after detach).
void zeb_debug(int level, const char* format, ...) ZEB_PRINTF(2, 3);

// Whether a line would go anywhere (the debugger output takes it on this
// system, or a file is set): when not, zeb_debug makes no line, and a
// caller need not prepare what it would have shown.
bool zeb_debug_wanted();

// Time stamps count from here: set by attach and when a log file is opened.
void zeb_debug_reset_origin();

// The file lines are appended to, or none.  The log does not own the text:
// the caller keeps it alive until it has swapped it out again.  Returns the
// previous path.  Lines in progress finish with the path they started with.
const char* zeb_debug_swap_path(const char* path);
bool zeb_debug_has_path();
