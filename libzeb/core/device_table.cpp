#include "libzeb/core/device_table.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"

zeb_device* zeb_devices[ZEB_MAX_DEVICES];

zeb_device* zeb_device_checked(const char* function, zeb_handle handle)
{
    if (uint32_t(handle) >= ZEB_MAX_DEVICES) {
        zeb_debug(ZEB_LOG_WARN, "[%s] Attempt to use a device out of range (%d)", function, handle);
        return nullptr;
    }
    zeb_device* device = zeb_devices[handle];
    if (!device)
        zeb_debug(ZEB_LOG_WARN, "[%s] Attempt to use a NULL device (%d)", function, handle);
    return device;
}

int devalloc(zeb_handle* handle)
{
    if (!handle)
        return ZEB_ERR_INVALID;
    for (zeb_handle slot = 0; slot < ZEB_MAX_DEVICES; ++slot) {
        if (zeb_devices[slot])
            continue;
        auto* record = static_cast<zeb_device*>(zeb_mem_calloc(1, sizeof(zeb_device)));
        if (!record)
            return ZEB_ERR_NO_MEMORY;
        zeb_devices[slot] = record;
        *handle = slot;
        return 0;
    }
    return ZEB_ERR_NO_DEVICE;
}

int devfree(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("devfree", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    if (device->io_data) {
        zeb_debug(ZEB_LOG_WARN, "close didn't free io_data (not NULL)");
        zeb_mem_free(device->io_data);
        device->io_data = nullptr;
    }
    if (device->device_data) {
        zeb_debug(ZEB_LOG_WARN, "close didn't free device_data (not NULL)");
        zeb_mem_free(device->device_data);
        device->device_data = nullptr;
    }
    if (device->sys_data) {
        zeb_debug(ZEB_LOG_WARN, "close didn't free sys_data (not NULL)");
        zeb_mem_free(device->sys_data);
        device->sys_data = nullptr;
    }
    if (device->name)
        zeb_mem_free(device->name);
    zeb_mem_free(device);
    zeb_devices[handle] = nullptr;
    return 0;
}
