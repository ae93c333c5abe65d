// Turning a device name and a domain into a live connection: the resolved
// path, the opened transport, what the device tells about itself, the
// driver's functions and the device's named mutex.
#include "connection.h"

#include <cstring>

#include "../transport/usb_identity.h"
#include "../transport/usb_transport.h"
#include "connection_data.h"
#include "debug_log.h"
#include "drivers.h"
#include "library.h"
#include "memory.h"
#include "mutex_name.h"
#include "text.h"
#include "usb_discovery.h"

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
        zeb_usb_find_by_serial(path, name, domain);
        return *path ? 0 : ZEB_ERR_NO_DEVICE;
    }
    return n < 0 ? ZEB_ERR_NO_MEMORY : 0;
}

int fail(zeb_handle handle, int error)
{
    zeb_disconnect(handle);
    return error;
}

int open_usb(zeb_device* device)
{
    device->io_data->handle =
        zp::open_device(device->name, zp::access_write, zp::share_write);
    if (device->io_data->handle == zp::invalid_device)
        return ZEB_ERR_NO_DEVICE;
    zeb_debug(ZEB_LOG_INFO, "Getting Device configuration.");
    zeb_usb_device_info info{};
    if (!zeb_usb_read_descriptor(device->io_data->handle, &info)) {
        zeb_debug(ZEB_LOG_WARN, "Couldn't read device description, error: %d",
                  int(zp::last_error()));
        return ZEB_ERR_NO_DEVICE;
    }
    device->devid = info.product_id;
    device->fwrev = info.release;
    if (info.product_id == 10 && info.serial_index == ZEB_USB_SERIAL_STRING_INDEX &&
        info.release == 0x0100)
        device->fwrev = 0x0101;
    if (info.serial_index == ZEB_USB_SERIAL_STRING_INDEX) {
        char serial[ZEB_USB_STRING_BUFFER_SIZE];
        int returned = zeb_usb_read_serial(device->io_data->handle, serial, sizeof serial);
        if (returned >= 0) {
            zeb_debug(ZEB_LOG_INFO, "Serial: %s [%d]", serial, returned);
            device->serial = zeb_mem_strdup(serial);
        }
    }
    zeb_debug(ZEB_LOG_INFO, "    id: 0x%04x", unsigned(device->devid));
    zeb_debug(ZEB_LOG_INFO, " fwrev: 0x%04x", unsigned(device->fwrev));
    device->zeb_io = zeb_usb_io;
    return 0;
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

    switch (device->interface_type) {
    case ZEB_IFACE_USB:
        error = open_usb(device);
        break;
    case ZEB_IFACE_PARALLEL:
    case ZEB_IFACE_SERIAL:
    case 0x05:
    case 0x06:
        // These transports are not built into this library yet.
        zeb_debug(ZEB_LOG_WARN, "No transport for interface 0x%02x.",
                  unsigned(device->interface_type));
        error = ZEB_ERR_NO_DEVICE;
        break;
    default:
        error = ZEB_ERR_INVALID;
        break;
    }
    if (error)
        return fail(handle, error);

    const zeb_driver* driver = zeb_driver_for_type(device->device_type);
    if (!driver)
        return fail(handle, ZEB_ERR_INVALID);
    device->zeb_open = driver->open;
    device->zeb_close = driver->close;
    device->zeb_command = driver->command;

    join_mutex(device, name);
    device->io_timeout = 20000;
    return 0;
}

int zeb_disconnect(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_disconnect", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    int result = 0;
    switch (device->interface_type) {
    case ZEB_IFACE_USB:
        break;
    default:
        result = ZEB_ERR_INVALID;
        break;
    }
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
