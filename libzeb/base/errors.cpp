/*
 * Turns library error numbers into text for people to read. zeb_strerror gives the C library's
 * message for the number's size, and zeb_error_text gives the library's own phrase for each code
 * it returns.
 */
#include "libzeb/base/errors.h"

#include <cstring>

#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"

// The sign is dropped first, so -12 and 12 give the same strerror text.
const char* zeb_strerror(int error) { return std::strerror(error < 0 ? -error : error); }

const char* zeb_error_text(int error)
{
    switch (error) {
    case ZEB_OK:
        return "success";
    case ZEB_ERR_IO:
        return "input/output error: a transfer failed or moved too few bytes";
    case ZEB_ERR_NO_MORE:
        return "no more entries";
    case ZEB_ERR_NO_MEMORY:
        return "out of memory";
    case ZEB_ERR_NOT_SUPPORTED:
        return "not supported by this device or its firmware";
    case ZEB_ERR_NO_DEVICE:
        return "no such device";
    case ZEB_ERR_INVALID:
        return "invalid argument, or not served by this device";
    case ZEB_ERR_TOO_LONG:
        return "text too long for the buffer";
    case ZEB_EXT_ERR_BUSY:
        return "the device is held by another program; the wait for it was given up";
    // Any other number, positive or negative, ends up here.
    default:
        return "unknown error";
    }
}
