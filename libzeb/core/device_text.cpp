/*
 * Copies one text member of an open record into the caller's buffer while a zeb_device_use pins it
 * against a concurrent close.
 */
#include "libzeb/core/device_text.h"

#include "libzeb/base/text_copy.h"
#include "libzeb/core/device_table.h"

int zeb_device_text(const char* function, zeb_handle handle, char* zeb_device::*text, char* buffer,
                    int32_t length)
{
    if (!buffer)
        return ZEB_ERR_INVALID;
    zeb_device_use device(function, handle);
    if (!device)
        return ZEB_ERR_INVALID;
    return zeb_copy_text(buffer, length, device.operator->()->*text);
}
