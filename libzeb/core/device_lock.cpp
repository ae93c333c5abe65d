// The device lock: the connection's named mutex.
#include "libzeb/core/device_lock.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/core/device_table.h"
#include "platform/platform.h"

namespace {

struct LockWait {
    zeb_lock_wait_handler handler = nullptr;
    int32_t interval_ms = 0;
    void* context = nullptr;
};

zp::Mutex& lock_wait_guard()
{
    static zp::Mutex guard;
    return guard;
}

LockWait g_lock_wait;

LockWait current_lock_wait()
{
    zp::MutexLock hold(lock_wait_guard());
    return g_lock_wait;
}

// The device's mutex, waited for as the process's handler says: in slices
// of its interval, asking it after each whether to go on.
zp::wait_result wait_for_mutex(const zeb_device* device)
{
    const LockWait w = current_lock_wait();
    zp::mutex_handle mutex = device->sys_data->mutex;
    if (!w.handler)
        return zp::named_mutex_wait(mutex);
    const char* path = device->name ? device->name : "";
    const uint32_t start = zp::tick_count();
    bool told = false;
    for (;;) {
        const zp::wait_result result = zp::named_mutex_wait(mutex, uint32_t(w.interval_ms));
        const int32_t waited = int32_t(zp::tick_count() - start);
        if (result != zp::wait_result::timed_out) {
            if (told && result == zp::wait_result::acquired)
                w.handler(path, waited, ZEB_EXT_LOCK_TAKEN, w.context);
            return result;
        }
        told = true;
        if (w.handler(path, waited, ZEB_EXT_LOCK_WAITING, w.context) != 0) {
            zeb_debug(ZEB_LOG_WARN, "Gave up waiting for the lock of %s after %d ms.", path,
                      waited);
            return result;
        }
    }
}

}  // namespace

int zeb_set_lock_wait_handler(zeb_lock_wait_handler handler, int32_t interval_ms, void* context)
{
    if (handler && interval_ms < 1)
        return ZEB_ERR_INVALID;
    zp::MutexLock hold(lock_wait_guard());
    g_lock_wait = handler ? LockWait{handler, interval_ms, context} : LockWait{};
    return 0;
}

int zeb_lock(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_lock", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    if (!device->sys_data || !device->sys_data->mutex) {
        zeb_debug(ZEB_LOG_WARN, "lock(): Mutex is NULL!");
        return ZEB_ERR_NO_DEVICE;
    }
    switch (wait_for_mutex(device)) {
    case zp::wait_result::acquired:
        return 0;
    case zp::wait_result::timed_out:
        return ZEB_EXT_ERR_BUSY;  // the caller's handler gave up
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
