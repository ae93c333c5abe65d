// Connecting a parallel port: through the parallel-port kernel driver (the
// Windows NT family) its device file is opened; elsewhere the library
// programs the port's registers at an address read from the device's name.
#include "libzeb/core/parport_connection.h"

#include <cstdlib>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/text.h"
#include "libzeb/core/device_lock.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/transports.h"
#include "libzeb/transport/parport_transfer.h"

namespace {

// The register route's port address: the name as a number ("0x378"), or
// one of the two names the ports are known by.
int32_t port_address(const char* name)
{
    if (zeb_equal_nocase(name, "ccdpar0"))
        return 0x378;
    if (zeb_equal_nocase(name, "ccdpar1"))
        return 0x278;
    const long number = std::strtol(name, nullptr, 0);
    // Beyond the port addresses there are: no port (refused when the port
    // is set up).
    return number < 0 || number > 0xFFFF ? -1 : int32_t(number);
}

int connect_parport(zeb_handle, zeb_device* device, const char* caller_name)
{
    for (int32_t& t : device->io_data->parport_timeouts)
        t = ZEB_PARPORT_TIMEOUT;
    if (device->sys_data->os_platform == ZEB_PLATFORM_NT) {
        device->io_data->handle =
            zp::open_device(device->name, zp::access_read | zp::access_write, zp::share_none);
        if (device->io_data->handle == zp::invalid_device)
            return ZEB_ERR_NO_DEVICE;
    } else {
        device->io_data->port = port_address(caller_name);
    }
    if (zeb_parport_init(device) != 0)
        return ZEB_ERR_NO_DEVICE;
    device->zeb_io = zeb_parport_io;
    return 0;
}

int disconnect_parport(zeb_device* device) { return zeb_parport_restore(device); }

}  // namespace

const zeb_transport zeb_parport_transport = {connect_parport, disconnect_parport, 20000};

int zeb_parport_io(zeb_handle handle, void* buffer, int32_t* write_count, int32_t* read_count)
{
    return zeb_locked_io(handle, zeb_parport_exchange, buffer, write_count, read_count);
}
