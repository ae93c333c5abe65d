#include "connection.h"

#include "debug_log.h"

// Transports are not wired in yet: no device can be connected.
int zeb_connect(zeb_handle handle, const char*, zeb_domain)
{
    if (!zeb_device_checked("zeb_connect", handle))
        return ZEB_ERR_INVALID;
    return ZEB_ERR_NO_DEVICE;
}

int zeb_disconnect(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_disconnect", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    device->zeb_lock = device->zeb_unlock = nullptr;
    device->zeb_io = nullptr;
    device->zeb_open = device->zeb_close = nullptr;
    device->zeb_command = nullptr;
    return 0;
}

int zeb_lock(zeb_handle handle)
{
    return zeb_device_checked("zeb_lock", handle) ? ZEB_ERR_NO_DEVICE : ZEB_ERR_INVALID;
}

int zeb_unlock(zeb_handle handle)
{
    return zeb_device_checked("zeb_unlock", handle) ? ZEB_ERR_NO_DEVICE : ZEB_ERR_INVALID;
}
