// Connecting a device on a serial port: open the port, set the line up and
// find the device answering, first at 19200 and then at 1200 baud.
#include "libzeb/core/serial_connection.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/core/device_lock.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"
#include "libzeb/core/transports.h"
#include "libzeb/transport/serial_exchange.h"

namespace {

enum class probe { found, silent, refused };

// Sets the line to `baud` and asks the driver whether its device answers.
probe probe_at(zeb_handle handle, zeb_device* device, const zeb_driver* driver, uint32_t baud)
{
    zeb_debug(ZEB_LOG_INFO, "Attempting at %u baud...", unsigned(baud));
    if (!zp::configure_serial(device->io_data->handle, baud))
        return probe::refused;
    if (driver->probe(handle) != 0)
        return probe::silent;
    zeb_debug(ZEB_LOG_INFO, "Found device at %u baud...", unsigned(baud));
    return probe::found;
}

int connect_serial(zeb_handle handle, zeb_device* device, const char*)
{
    // Only devices whose driver can find them on a line sit on serial ports
    // (filter wheels and focusers); any other type is refused before the
    // port is touched.
    const zeb_driver* driver = zeb_driver_for_type(device->device_type);
    if (!driver || !driver->probe)
        return ZEB_ERR_INVALID;

    zeb_debug(ZEB_LOG_INFO, "Serial, opening port.");
    device->io_data->handle =
        zp::open_device(device->name, zp::access_read | zp::access_write, zp::share_none);
    if (device->io_data->handle == zp::invalid_device)
        return ZEB_ERR_NO_DEVICE;
    device->zeb_io = zeb_serial_io;

    probe result = probe_at(handle, device, driver, 19200);
    if (result == probe::silent) {
        zp::sleep_ms(ZEB_SERIAL_PROBE_PAUSE_MS);
        result = probe_at(handle, device, driver, 1200);
        if (result == probe::silent)
            zeb_debug(ZEB_LOG_INFO, "Did not find a serial device.");
    }
    return result == probe::found ? 0 : ZEB_ERR_NO_DEVICE;
}

}  // namespace

const zeb_transport zeb_serial_transport = {connect_serial, nullptr, 20000};

int zeb_serial_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count)
{
    const int lock_error = zeb_lock(handle);
    // A wait the caller gave up ends the exchange: the device is another's.
    if (lock_error == ZEB_EXT_ERR_BUSY) {
        *write_count = *read_count = 0;
        return lock_error;
    }
    const bool locked = lock_error == 0;
    if (!locked)
        zeb_debug(ZEB_LOG_WARN, "Could not lock device");
    const int result = zeb_serial_exchange(zeb_dev(handle), buffer, write_count, read_count);
    if (!locked)
        return result;
    const int unlocked = zeb_unlock(handle);
    if (unlocked)
        zeb_debug(ZEB_LOG_WARN, "Unlock failed");
    return result ? result : unlocked;
}
