// Bulk transfers for callers that move their own data.
#include "libzeb/core/device_table.h"
#include "libzeb/core/usb_connection.h"

// Only open USB devices are accepted: the transfer needs the device's driver
// handle.
extern "C" int32_t ZEBAPI ZEBUsbBulkIO(zeb_handle handle, int32_t endpoint, void* buffer,
                                       int32_t* length)
{
    zeb_device_use device("ZEBUsbBulkIO", handle);
    if (!device || !length || *length < 0 || (!buffer && *length > 0) ||
        device->interface_type != ZEB_IFACE_USB || !device->io_data)
        return ZEB_ERR_INVALID;
    return zeb_usb_bulkio(handle, endpoint, buffer, length);
}
