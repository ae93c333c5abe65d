/*
 * Reaches an open camera's record through its device entry, and names the single default mode.
 */
#include "libzeb/camera/camera_record.h"

#include <cstring>

#include "libzeb/core/device_table.h"

camdata* zeb_camera_data(zeb_handle handle)
{
    return static_cast<camdata*>(zeb_dev(handle)->device_data);
}

int zeb_default_mode_name(int32_t mode, char* buffer, int32_t size, bool below_zero_too)
{
    if (mode > 0 || (mode < 0 && !below_zero_too))
        return ZEB_ERR_INVALID;
    // Copies at most size - 1 bytes. When size - 1 is 12 or less, no terminator is written and the
    // last byte keeps what was already there.
    std::strncpy(buffer, "Default Mode", size_t(size - 1));
    return 0;
}
