/*
 * Asks the kernel driver for a USB device's identity: the device descriptor, parsed into a
 * zeb_usb_device_info, and the serial number string, narrowed to single-byte text.
 */
#include "libzeb/transport/usb_identity.h"

#include <cstring>

bool zeb_usb_read_descriptor(zp::device_handle device, zeb_usb_device_info* info)
{
    uint8_t d[ZEB_USB_DEVICE_DESCRIPTOR_SIZE] = {};
    uint32_t returned = 0;
    if (!zp::device_control(device, ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR, nullptr, 0, d, sizeof d,
                            &returned))
        return false;
    *info = zeb_parse_device_descriptor(d);
    return true;
}

int zeb_usb_read_serial(zp::device_handle device, char* text, uint32_t size)
{
    uint8_t request[4] = {ZEB_USB_SERIAL_STRING_INDEX, 0, 0, 0};
    uint8_t reply[ZEB_USB_STRING_BUFFER_SIZE] = {};
    uint32_t returned = 0;
    if (!zp::device_control(device, ZEB_USB_IOCTL_GET_STRING_DESCRIPTOR, request, sizeof request,
                            reply, sizeof reply, &returned))
        return -1;
    // Characters start after the two-byte header; only what the driver
    // returned is read, whatever the descriptor's own length byte claims.
    const uint32_t end = returned < sizeof reply ? returned : uint32_t(sizeof reply);
    uint32_t n = 0;
    // Each character takes two bytes and only the low one is kept: with 8 bytes returned, offsets
    // 2, 4 and 6 give up to three characters, fewer when size leaves no room beside the
    // terminator.
    for (uint32_t at = 2; at < end && n + 1 < size; at += 2) {
        if (reply[at] == 0)
            break;
        text[n++] = char(reply[at]);
    }
    if (size > 0)
        text[n] = '\0';
    return int(returned);
}
