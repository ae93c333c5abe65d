#include "libzeb/core/open_close.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/errors.h"
#include "libzeb/core/connection.h"
#include "libzeb/core/device_table.h"

int zeb_open_device(zeb_handle* handle, const char* name, zeb_domain domain)
{
    zeb_debug(ZEB_LOG_INFO, "Trying to open file <%s> in domain %d.", name ? name : "(null)",
              int(domain));
    int error = devalloc(handle);
    if (error) {
        zeb_debug(ZEB_LOG_WARN, "error devalloc() %d [%s]", error, zeb_strerror(error));
        return error;
    }
    zeb_handle h = *handle;
    zeb_debug(ZEB_LOG_INFO, "Got device index %d", h);

    error = zeb_connect(h, name, domain);
    if (error) {
        zeb_debug(ZEB_LOG_WARN, "connect() error %d [%s]", error, zeb_strerror(error));
        devfree(h);
        return error;
    }
    error = zeb_dev(h)->zeb_open(h);
    if (error) {
        zeb_debug(ZEB_LOG_WARN, "open() error %d [%s]", error, zeb_strerror(error));
        zeb_disconnect(h);
        devfree(h);
        return error;
    }
    return 0;
}

int zeb_close_device(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("zeb_close", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    if (!device->zeb_close) {
        zeb_debug(ZEB_LOG_WARN, "Attempt to use a NULL function (DEVICE->zeb_close)");
        return ZEB_ERR_INVALID;
    }
    zeb_debug(ZEB_LOG_INFO, "Closing device index: %d ", handle);
    device->zeb_close(handle);
    zeb_disconnect(handle);
    devfree(handle);
    return 0;
}

void zeb_close_all_devices()
{
    for (zeb_handle handle = 0; handle < ZEB_MAX_DEVICES; ++handle) {
        zeb_device* device = zeb_devices[handle];
        if (!device)
            continue;
        if (device->zeb_close) {
            zeb_close_device(handle);
        } else {
            // Never fully opened: only the connection and the record remain.
            zeb_disconnect(handle);
            devfree(handle);
        }
    }
}
