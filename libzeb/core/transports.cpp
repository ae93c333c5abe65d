#include "libzeb/core/transports.h"

#include "libzeb/base/debug_log.h"

namespace {

// Interfaces this library knows but has no transport for: such devices are
// not there as far as a caller can tell.
int connect_unavailable(zeb_handle, zeb_device* device, const char*)
{
    zeb_debug(ZEB_LOG_WARN, "No transport for interface 0x%02x.", unsigned(device->interface_type));
    return ZEB_ERR_NO_DEVICE;
}

const zeb_transport unavailable_transport = {connect_unavailable, nullptr};

}  // namespace

const zeb_transport* zeb_transport_for(int32_t interface_code)
{
    switch (interface_code) {
    case ZEB_IFACE_USB:
        return &zeb_usb_transport;
    case ZEB_IFACE_SERIAL:
    case 0x05:
    case 0x06:
        return &zeb_serial_transport;
    case ZEB_IFACE_PARALLEL:
        return &unavailable_transport;
    default:
        return nullptr;
    }
}
