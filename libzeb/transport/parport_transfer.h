// The parallel-port link (IEEE 1284 ECP) on the device record it is given.
// Two routes reach the port, chosen by the platform code in sys_data:
// - the parallel-port kernel driver (platform code 2, the Windows NT
//   family): three time-outs as device control requests before every
//   exchange, then one write of the request and one read of the reply on the
//   device file;
// - the port's registers (any other code, Linux too): the library moves each
//   byte through the ECP data FIFO itself and turns the link around when the
//   direction changes, with a poll budget instead of a clock for every wait.
// No function here takes the device lock (zeb_parport_io in core does).
#pragma once

#include <cstdint>

#include "libzeb/transport/device_record.h"

// The platform code of the Windows NT family: the driver route.
constexpr int32_t ZEB_PLATFORM_NT = 2;

// Direction of the link (io_data->direction).
constexpr int32_t ZEB_ECP_UNKNOWN = 0;
constexpr int32_t ZEB_ECP_FORWARD = 1;
constexpr int32_t ZEB_ECP_REVERSE = 2;

// The register offsets from the port's base address (ECP ISA layout).
constexpr uint16_t ZEB_LPT_DATA = 0x000;
constexpr uint16_t ZEB_LPT_STATUS = 0x001;   // bit 5: the peripheral's reverse acknowledge
constexpr uint16_t ZEB_LPT_CONTROL = 0x002;  // bit 2: reverse request (active low); bit 5: input
constexpr uint16_t ZEB_LPT_FIFO = 0x400;  // ECP data FIFO (configuration A in configuration mode)
constexpr uint16_t ZEB_LPT_CONFIG_B = 0x401;
constexpr uint16_t ZEB_LPT_ECR = 0x402;  // bits 7-5 mode (001 byte, 011 ECP); bit 0 FIFO empty

// The three time-outs of an exchange: on the driver route what the driver
// is told, on the register route the polls allowed per byte received, per
// byte sent and per direction change.  They are the transport state's
// (zeb_io_data::parport_timeouts: read, write, direction); a negative one
// counts as 0.
struct zeb_parport_timeouts {
    int32_t read, write, direction;
};
zeb_parport_timeouts zeb_parport_timeouts_of(const zeb_device* device);

// One exchange: the time-outs (driver route), *write_count bytes of the
// request from `buffer`, then *read_count bytes of the reply into it; both
// counts become what was moved.  After a reply that came short, the next
// request first reads away what the camera has ready by then ("Dropped %d
// bytes of a late reply."): the rest of that reply must not answer it.  0, or -5 with the short
// count and its warning ("write failed, only %d of %d bytes written", "read failed, only %d of %d
// bytes read").  A failed write or time-out setting reads nothing (the read count becomes 0).
// Blocks (register route: busy polling) until done or out of budget.
int zeb_parport_exchange(zeb_device* device, void* buffer, int32_t* write_count,
                         int32_t* read_count);

// At connection, after io_data->port is set (register route): acquires the
// port's registers, saves them, puts the port in byte mode and turns the
// link forward.  0; -22 for no port address, -19 when the system refuses
// the registers, -5 when the link does not turn.  Nothing on the driver
// route.
int zeb_parport_init(zeb_device* device);
// At disconnection: writes back what zeb_parport_init saved (extended
// control, configuration B, FIFO/configuration A, control, status, data).
// Returns 0.
int zeb_parport_restore(zeb_device* device);

// The request and the reply: the number of bytes moved (a short count when
// the driver or the link stopped).
int32_t zeb_parport_write(zeb_device* device, const uint8_t* buffer, int32_t count);
int32_t zeb_parport_read(zeb_device* device, uint8_t* buffer, int32_t count);

// Register route: turning the link (nothing when it already points that
// way), and one byte each way, spending *budget polls at most.  0 or -5
// (with an "ECP:" failure line where the budget ran out).
int zeb_ecp_forward(zeb_device* device);
int zeb_ecp_reverse(zeb_device* device);
int zeb_ecp_write_byte(zeb_device* device, uint8_t byte, int32_t* budget);
int zeb_ecp_read_byte(zeb_device* device, uint8_t* destination, int32_t* budget);
