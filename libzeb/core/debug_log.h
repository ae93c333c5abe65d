// The library log: every line goes to the debugger output and, while a log
// file is set, is appended to that file.
#pragma once

#include <cstdint>

#include "../include/libzeb.h"

#if defined(__GNUC__)
#define ZEB_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZEB_PRINTF(f, a)
#endif

void zeb_debug(int level, const char* format, ...) ZEB_PRINTF(2, 3);

int zeb_debug_open(const char* path);
int zeb_debug_close();

// Time stamps count from here: set by ZEBLibAttach and by zeb_debug_open.
void zeb_debug_reset_origin();

// Drop the log file path without releasing it (the allocator's free-all is
// about to release every block).
void zeb_debug_forget_path();

// The library banner, also returned by ZEBGetLibVersion.
extern const char zeb_lib_banner[];
