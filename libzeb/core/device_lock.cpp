// The device lock: the connection's named mutex.
#include "libzeb/core/device_lock.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/core/device_table.h"

int zeb_lock(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_lock", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    if (!device->sys_data || !device->sys_data->mutex) {
        zeb_debug(ZEB_LOG_WARN, "lock(): Mutex is NULL!");
        return ZEB_ERR_NO_DEVICE;
    }
    switch (zp::named_mutex_wait(device->sys_data->mutex)) {
    case zp::wait_result::acquired:
        return 0;
    case zp::wait_result::abandoned:
        // The previous holder died holding the lock and it is ours now.
        // Release it at once, or every other process stays blocked for ever;
        // this caller is told the lock failed, as the device's state is
        // unknown.
        zp::named_mutex_release(device->sys_data->mutex);
        break;
    case zp::wait_result::failed:
        break;
    }
    zeb_debug(ZEB_LOG_WARN, "Could not acquire mutex: %d", int(zp::last_error()));
    return ZEB_ERR_NO_DEVICE;
}

int zeb_unlock(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_unlock", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    if (!device->sys_data || !device->sys_data->mutex) {
        zeb_debug(ZEB_LOG_WARN, "unlock(): Mutex is NULL!");
        return ZEB_ERR_NO_DEVICE;
    }
    if (!zp::named_mutex_release(device->sys_data->mutex)) {
        zeb_debug(ZEB_LOG_WARN, "Could not release mutex: %d", int(zp::last_error()));
        return ZEB_ERR_NO_DEVICE;
    }
    return 0;
}

int zeb_locked_io(zeb_handle handle, zeb_device_exchange exchange, void* buffer,
                  int32_t* write_count, int32_t* read_count)
{
    const int error = zeb_lock(handle);
    if (error) {
        zeb_debug(ZEB_LOG_WARN, "Lock failed");
        *write_count = *read_count = 0;
        return error;
    }
    const int result = exchange(zeb_dev(handle), buffer, write_count, read_count);
    const int unlocked = zeb_unlock(handle);
    if (unlocked)
        zeb_debug(ZEB_LOG_WARN, "Unlock failed");
    return result ? result : unlocked;
}
