/*
 * Picks the transport for an interface code; three codes share the serial transport, and any
 * unlisted code gets none.
 */
#include "libzeb/core/transports.h"

const zeb_transport* zeb_transport_for(int32_t interface_code)
{
    switch (interface_code) {
    case ZEB_IFACE_USB:
        return &zeb_usb_transport;
    case ZEB_IFACE_PARALLEL:
        return &zeb_parport_transport;
    case ZEB_IFACE_SERIAL:
    case 0x05:
    case 0x06:
        return &zeb_serial_transport;
    default:
        return nullptr;
    }
}
