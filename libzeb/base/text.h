// Small text helpers shared by the core.
#pragma once

#include <cstddef>

// ASCII comparison ignoring letter case.
bool zeb_equal_nocase(const char* a, const char* b);
// True when the first n characters of a and b are equal ignoring case (both
// must have at least n characters).
bool zeb_prefix_nocase(const char* a, const char* b, size_t n);
