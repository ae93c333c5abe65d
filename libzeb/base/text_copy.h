#pragma once

#include <cstdint>

// Copy a library text into a caller's buffer: an absent text gives an empty
// one; -122 when the text and its terminator do not fit.
int zeb_copy_text(char* buffer, int32_t length, const char* text);
