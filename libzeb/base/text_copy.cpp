#include "libzeb/base/text_copy.h"

#include <cstdio>

#include "libzeb/include/libzeb.h"

int zeb_copy_text(char* buffer, int32_t length, const char* text)
{
    // A negative length would read as a huge buffer size.
    if (length < 0)
        return ZEB_ERR_INVALID;
    if (!text) {
        if (buffer && length > 0)
            buffer[0] = '\0';
        return 0;
    }
    int n = std::snprintf(buffer, size_t(length), "%s", text);
    return (n < 0 || n >= length) ? ZEB_ERR_TOO_LONG : 0;
}
