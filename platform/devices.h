// The platform layer: device files, kernel-driver devices, USB enumeration
// and serial lines.
#pragma once

#include <cstdint>

#include "platform/system_errors.h"

namespace zp {

// An open device; invalid_device (all bits set) when an open failed.
using device_handle = intptr_t;
constexpr device_handle invalid_device = -1;

enum : unsigned { access_read = 1, access_write = 2 };
enum : unsigned { share_none = 0, share_read = 1, share_write = 2 };

// Open an existing device file (never creates one).
device_handle open_device(const char* path, unsigned access, unsigned share);
// A device control request: code, input bytes, output bytes, bytes returned.
bool device_control(device_handle device, uint32_t code, const void* input, uint32_t input_size,
                    void* output, uint32_t output_size, uint32_t* returned);
bool read_device(device_handle device, void* data, uint32_t size, uint32_t* got);
bool write_device(device_handle device, const void* data, uint32_t size, uint32_t* put);
bool close_device(device_handle device);

// Present USB device interfaces with the service name of their driver.
struct usb_interface_info {
    const char* path;
    const char* service;
};
// Which step of the walk failed, with the system's error number.
enum class usb_enum_step { device_set, detail_size, detail, service_size, service };
struct usb_enum_failure {
    usb_enum_step step;
    uint32_t error;
};
using usb_visitor = bool (*)(const usb_interface_info& device, void* context);  // false: stop
// Visits each present device interface in the system's order.  False when a
// step failed (described in *failure); the devices visited before stand.
bool enumerate_usb(usb_visitor visit, void* context, usb_enum_failure* failure);

// Sets an opened serial port to `baud` bits per second, 8 data bits, no
// parity, one stop bit, no CTS output flow control and RTS control disabled;
// the rest of its configuration stays as it was (Windows: GetCommConfig, then
// SetCommConfig).  False with the last error set when the port refuses.
bool configure_serial(device_handle device, uint32_t baud);

// When a read_device on a serial port ends (Windows: COMMTIMEOUTS): once the
// asked bytes have arrived, once `interval_ms` pass between two received
// bytes (counted from the first byte on), or once `per_byte_ms` times the
// asked count plus `constant_ms` have passed since the read began, whichever
// comes first.  0 switches a limit off; with every limit off a read waits for
// all its bytes.  A read that runs out of time succeeds with fewer bytes.
// Writes have no time-out.
struct serial_timeouts {
    uint32_t interval_ms;
    uint32_t per_byte_ms;
    uint32_t constant_ms;
};
bool set_serial_timeouts(device_handle device, const serial_timeouts& timeouts);

// Drops whatever the port has received and no read has taken yet (Windows:
// PurgeComm, the receive buffer; termios: tcflush of the input queue), so
// that the next read sees only bytes that arrive from now on: a reply that
// came after its read had given up is not taken for the next one.  False
// with the last error set when the port refuses.
bool drop_serial_input(device_handle device);

}  // namespace zp
