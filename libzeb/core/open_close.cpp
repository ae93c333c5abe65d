/*
 * Opens and closes devices in fixed steps. Opening reserves a slot, connects the transport, runs
 * the driver open and only then publishes the handle; each failure undoes the earlier steps in
 * reverse order. Closing first marks the slot closing and waits for its users, then runs driver
 * close, disconnect and devfree. zeb_peek_model opens a name without ever publishing it, reads the
 * model and closes it again.
 */
#include "libzeb/core/open_close.h"

#include <cstdio>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/errors.h"
#include "libzeb/core/connection.h"
#include "libzeb/core/device_table.h"

namespace {

// Open as far as the driver; the slot stays the caller's (unpublished).
int open_record(zeb_handle* handle, const char* name, zeb_domain domain)
{
    zeb_debug(ZEB_LOG_INFO, "Trying to open file <%s> in domain %d.", name ? name : "(null)",
              int(domain));
    // From here the slot is reserved but unpublished, so other threads see it as empty.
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
        // A failed connect leaves only the record to free; a failed driver open must also
        // disconnect.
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

// Driver, connection and record of a slot the caller owns.
void close_record(zeb_handle handle)
{
    zeb_debug(ZEB_LOG_INFO, "Closing device index: %d ", handle);
    zeb_dev(handle)->zeb_close(handle);
    zeb_disconnect(handle);
    devfree(handle);
}

}  // namespace

int zeb_open_device(zeb_handle* handle, const char* name, zeb_domain domain)
{
    int error = open_record(handle, name, domain);
    if (!error)
        zeb_device_publish(*handle);
    return error;
}

int zeb_close_device(zeb_handle handle)
{
    int error = zeb_device_begin_close(handle);
    if (!error)
        close_record(handle);
    return error;
}

int zeb_peek_model(const char* name, zeb_domain domain, char* model, size_t size)
{
    zeb_handle handle = -1;
    // The handle is never published, so no other call can reach this probe.
    int error = open_record(&handle, name, domain);
    if (error)
        return error;
    // The model is copied before close_record frees the record; snprintf cuts it to fit `size`.
    const char* text = zeb_dev(handle)->model;
    std::snprintf(model, size, "%s", text ? text : "");
    close_record(handle);
    return 0;
}

void zeb_close_all_devices()
{
    for (zeb_handle handle = 0; handle < ZEB_MAX_DEVICES; ++handle) {
        zeb_device* device = zeb_devices[handle];
        if (!device)
            continue;
        // zeb_close_device refuses slots that are not open, so slots still being opened take the
        // shorter path below.
        if (!device->zeb_close || zeb_close_device(handle) != 0) {
            // Never fully opened: only the connection and the record remain.
            zeb_disconnect(handle);
            devfree(handle);
        }
    }
}
