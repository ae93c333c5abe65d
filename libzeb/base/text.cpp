/*
 * Case-blind ASCII comparisons of whole strings and of fixed-length prefixes; only A to Z are
 * folded to lower case.
 */
#include "libzeb/base/text.h"

static char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool zeb_equal_nocase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // Equal only when both strings end together: "ab" against "abc" stops at the terminator and
    // gives false.
    return *a == *b;
}

bool zeb_prefix_nocase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!a[i] || !b[i] || lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
