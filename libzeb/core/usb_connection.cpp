// Connecting a USB device: open its path through the kernel driver, read its
// descriptor and serial number; then every exchange runs under its lock.
#include "libzeb/core/usb_connection.h"

#include <cstdio>
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/device_lock.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/transports.h"
#include "libzeb/transport/usb_identity.h"
#include "libzeb/transport/usb_transfer.h"

namespace {

// Devices whose last connection in this process ended still owing a reply
// (one that failed and could not be read away then): the next connection
// to the same path reads it away before its first request.  A few paths at
// a time, the oldest forgotten first.
class OwedReplies {
public:
    void remember(const char* path)
    {
        zp::MutexLock lock(mutex_);
        std::snprintf(paths_[next_], sizeof paths_[next_], "%s", path);
        next_ = (next_ + 1) % kPaths;
    }
    void forget()
    {
        zp::MutexLock lock(mutex_);
        for (auto& p : paths_)
            p[0] = 0;
    }
    bool take(const char* path)
    {
        zp::MutexLock lock(mutex_);
        for (auto& p : paths_)
            if (p[0] && std::strcmp(p, path) == 0) {
                p[0] = 0;
                return true;
            }
        return false;
    }

private:
    static constexpr int kPaths = 8;
    zp::Mutex mutex_;
    char paths_[kPaths][260] = {};
    int next_ = 0;
};

OwedReplies& owed_replies()
{
    static OwedReplies owed;
    return owed;
}

int disconnect_usb(zeb_device* device)
{
    if (device->io_data->reply_owed && device->name)
        owed_replies().remember(device->name);
    return 0;
}

int connect_usb(zeb_handle, zeb_device* device, const char*)
{
    device->io_data->handle = zp::open_device(device->name, zp::access_write, zp::share_write);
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
    device->io_data->reply_owed = owed_replies().take(device->name) ? 1 : 0;
    return 0;
}

}  // namespace

const zeb_transport zeb_usb_transport = {connect_usb, disconnect_usb, 20000};

void zeb_usb_forget_owed_replies() { owed_replies().forget(); }

int zeb_usb_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count)
{
    return zeb_locked_io(handle, zeb_usb_command_exchange, buffer, write_count, read_count);
}

int zeb_usb_bulkio(zeb_handle handle, int32_t endpoint, void* buffer, int32_t* length)
{
    return zeb_usb_transfer(zeb_dev(handle), endpoint, buffer, length);
}
