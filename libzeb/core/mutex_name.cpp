/*
 * Writes the prefix and the device name into the buffer, then compacts it in place to upper-cased
 * letters and digits.
 */
#include "libzeb/core/mutex_name.h"

#include <cstdio>
#include <cstring>

void zeb_mutex_name(char* out, const char* device_name)
{
    std::memset(out, 0, ZEB_MUTEX_NAME_SIZE);
    std::snprintf(out, ZEB_MUTEX_NAME_SIZE, "%s%s", ZEB_MUTEX_PREFIX, device_name);
    char* kept = out;
    for (const char* c = out; *c; ++c) {
        char ch = *c;
        if (ch >= 'a' && ch <= 'z')
            *kept++ = char(ch - 'a' + 'A');
        else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
            *kept++ = ch;
    }
    // The bytes left after the compacted name are zeroed, so characters dropped by the filter
    // leave no trailing bytes.
    std::memset(kept, 0, size_t(out + ZEB_MUTEX_NAME_SIZE - kept));
}
