// Turning a device name and a domain into a live connection: the resolved
// path, the opened transport, what the device tells about itself, the
// driver's functions and the device's named mutex.
#include "libzeb/core/connection.h"

#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/base/text.h"
#include "libzeb/core/device_lock.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"
#include "libzeb/core/library.h"
#include "libzeb/core/mutex_name.h"
#include "libzeb/core/transports.h"
#include "libzeb/core/usb_discovery.h"

namespace {

// Names of the maker's device families, compared on their first three
// characters; such names are kernel-driver device names.
bool family_name(const char* name)
{
    static const char* const prefixes[] = {"zeb", "jzo", "kwy", "vunq", "hwx", "ccd"};
    for (const char* prefix : prefixes)
        if (zeb_prefix_nocase(name, prefix, 3))
            return true;
    return false;
}

// The path to open; none for lack of memory (-12) or of a USB device with
// that serial number (-19).
int resolve_path(const char* name, zeb_domain domain, char** path)
{
    *path = nullptr;
    int n;
    if (name[0] == '\\' && name[1] == '\\') {
        n = zeb_mem_asprintf(path, "%s", name);
    } else if (family_name(name) || (domain & ZEB_IFACE_MASK) != ZEB_IFACE_USB) {
        n = zeb_mem_asprintf(path, "\\\\.\\%s", name);
    } else {
        return zeb_usb_find_by_serial(path, name, domain);
    }
    return n < 0 ? ZEB_ERR_NO_MEMORY : 0;
}

int fail(zeb_handle handle, int error)
{
    zeb_disconnect(handle);
    return error;
}

// The device's named mutex; none when it cannot be had (every later lock
// then fails, and so does every USB exchange).
void join_mutex(zeb_device* device, const char* name)
{
    char* mutex_name = static_cast<char*>(zeb_mem_calloc(1, ZEB_MUTEX_NAME_SIZE));
    if (!mutex_name) {
        zeb_debug(ZEB_LOG_WARN, "Failed to allocate name for mutex.");
        return;
    }
    zeb_mutex_name(mutex_name, name);
    zeb_debug(ZEB_LOG_INFO, "Creating named mutex \"%s\"", mutex_name);
    zp::mutex_handle mutex = zp::named_mutex_open(mutex_name);
    if (!mutex) {
        mutex = zp::named_mutex_create(mutex_name);
        if (!mutex)
            zeb_debug(ZEB_LOG_WARN, "Failed to create mutex object, error: %d",
                      int(zp::last_error()));
    }
    device->sys_data->mutex = mutex;
    zeb_mem_free(mutex_name);
}

}  // namespace

int zeb_connect(zeb_handle handle, const char* name, zeb_domain domain)
{
    zeb_device* device = zeb_device_checked("zeb_connect", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    if (!name)
        return ZEB_ERR_INVALID;
    // A longer name would be cut in the mutex name, and two devices could
    // end up sharing (or missing) each other's lock.
    if (std::strlen(name) > ZEB_MAX_DEVICE_NAME) {
        zeb_debug(ZEB_LOG_WARN, "Device name too long (%d characters, at most %d).",
                  int(std::strlen(name)), int(ZEB_MAX_DEVICE_NAME));
        return ZEB_ERR_INVALID;
    }

    device->zeb_lock = zeb_lock;
    device->zeb_unlock = zeb_unlock;
    device->interface_type = int32_t(domain & ZEB_IFACE_MASK);
    device->device_type = int32_t(domain & ZEB_TYPE_MASK);
    zeb_debug(ZEB_LOG_INFO, "Domain: 0x%04x", unsigned(device->interface_type));
    zeb_debug(ZEB_LOG_INFO, "  Type: 0x%04x", unsigned(device->device_type));

    device->io_data = static_cast<zeb_io_data*>(zeb_mem_calloc(1, sizeof(zeb_io_data)));
    device->sys_data = static_cast<zeb_sys_data*>(zeb_mem_calloc(1, sizeof(zeb_sys_data)));
    if (!device->io_data || !device->sys_data)
        return fail(handle, ZEB_ERR_NO_MEMORY);
    device->io_data->handle = zp::invalid_device;
    device->sys_data->os_platform = zeb_os_platform;

    char* path = nullptr;
    int error = resolve_path(name, domain, &path);
    if (error)
        return fail(handle, error);
    device->name = path;

    const zeb_transport* transport = zeb_transport_for(device->interface_type);
    error = transport ? transport->connect(handle, device, name) : ZEB_ERR_INVALID;
    if (error)
        return fail(handle, error);

    const zeb_driver* driver = zeb_driver_for_type(device->device_type);
    if (!driver)
        return fail(handle, ZEB_ERR_INVALID);
    device->zeb_open = driver->open;
    device->zeb_close = driver->close;
    device->zeb_command = driver->command;

    join_mutex(device, name);
    device->io_timeout = transport->io_timeout;
    return 0;
}

int zeb_disconnect(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_disconnect", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    const zeb_transport* transport = zeb_transport_for(device->interface_type);
    int result = transport ? 0 : ZEB_ERR_INVALID;
    if (transport && transport->disconnect && device->io_data)
        result = transport->disconnect(device);
    if (device->io_data && device->io_data->handle != zp::invalid_device)
        result = zp::close_device(device->io_data->handle) ? 0 : ZEB_ERR_IO;
    if (device->sys_data && device->sys_data->mutex)
        zp::named_mutex_close(device->sys_data->mutex);

    zeb_mem_release(device->serial);
    zeb_mem_release(device->io_data);
    zeb_mem_release(device->sys_data);
    zeb_mem_release(device->name);
    device->zeb_lock = device->zeb_unlock = nullptr;
    device->zeb_io = nullptr;
    device->zeb_open = device->zeb_close = nullptr;
    device->zeb_command = nullptr;
    return result;
}
