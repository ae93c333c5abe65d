// The contract with the maker's kernel drivers: the device paths the library
// opens, the control codes it sends, the request records and the reply
// layouts it reads.  The transports build exactly these requests; whoever
// answers them (the Windows drivers, the Linux libusb backend, the simulator)
// keeps to this file.
#pragma once

#include <cstdint>

// ---- USB driver -------------------------------------------------------------

// Service names of the USB driver, compared ignoring case.
inline constexpr const char* zeb_usb_services[] = {"zebusb", "hwxusb", "vunqusb", "kwycamusb"};

// The USB device interface class enumerated for present devices; device
// interface paths end in it.
inline constexpr const char zeb_usb_interface_class[] = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

constexpr uint32_t ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR = 0x00222004;
constexpr uint32_t ZEB_USB_IOCTL_GET_STRING_DESCRIPTOR = 0x00222044;
constexpr uint32_t ZEB_USB_IOCTL_BULK_READ = 0x0022204E;
constexpr uint32_t ZEB_USB_IOCTL_BULK_WRITE = 0x00222051;
constexpr uint32_t ZEB_USB_IOCTL_GET_URB_STATUS = 0x0022205C;

// Input of both bulk requests: endpoint (LE16, bit 7 = IN), reserved, and the
// driver's time-out in milliseconds (LE32).
struct zeb_usb_request {
    uint8_t bytes[8];
};

inline zeb_usb_request zeb_make_usb_request(uint16_t endpoint, uint32_t timeout_ms)
{
    return {{uint8_t(endpoint), uint8_t(endpoint >> 8), 0, 0, uint8_t(timeout_ms),
             uint8_t(timeout_ms >> 8), uint8_t(timeout_ms >> 16), uint8_t(timeout_ms >> 24)}};
}

constexpr uint32_t ZEB_USB_REQUEST_TIMEOUT_MS = 60000;

// The 18-byte standard device descriptor: the fields the library reads.
constexpr uint32_t ZEB_USB_DEVICE_DESCRIPTOR_SIZE = 18;
struct zeb_usb_device_info {
    uint16_t product_id;   // bytes 10-11
    uint16_t release;      // bytes 12-13 (bcdDevice)
    uint8_t serial_index;  // byte 16
};
inline zeb_usb_device_info zeb_parse_device_descriptor(const uint8_t* d)
{
    return {uint16_t(d[10] | d[11] << 8), uint16_t(d[12] | d[13] << 8), d[16]};
}

// Input of the string request: index, 0, language id (LE16).
constexpr uint8_t ZEB_USB_SERIAL_STRING_INDEX = 3;
constexpr uint32_t ZEB_USB_STRING_BUFFER_SIZE = 260;

// Status words of the device's last request (GET_URB_STATUS).
constexpr uint32_t ZEB_USBD_STATUS_XACT_ERROR = 0xC0000011;
constexpr uint32_t ZEB_USBD_STATUS_BABBLE_DETECTED = 0xC0000012;

// ---- Parallel-port driver (Windows NT family) ---------------------------------

constexpr uint32_t ZEB_PAR_IOCTL_SET_WRITE_TIMEOUT = 0xA7F82C4C;
constexpr uint32_t ZEB_PAR_IOCTL_SET_DIRECTION_TIMEOUT = 0xA7F82C50;
constexpr uint32_t ZEB_PAR_IOCTL_SET_READ_TIMEOUT = 0xA7F82C48;
