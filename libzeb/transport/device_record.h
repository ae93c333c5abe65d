// The per-handle device record: it ties a connected transport to a device
// driver.  The transports work on it directly (the connection record they
// are given); the core keeps one per open handle in its device table.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"
#include "platform/platform.h"

// Each of the parallel-port link's three time-outs until a driver asks for
// others.
constexpr int32_t ZEB_PARPORT_TIMEOUT = 1000;

// Transport state (io_data), created by the connection.
struct zeb_io_data {
    zp::device_handle handle;    // the opened device file; invalid when none
    int32_t port;                // parallel port base address (register route)
    int32_t direction;           // parallel port: 0 unknown, 1 forward, 2 reverse
    uint8_t saved_registers[6];  // parallel port registers restored on disconnect
    uint8_t registers_saved;     // saved_registers holds what the port had
    // USB and the parallel port: an exchange's reply did not arrive whole;
    // what the device sends of it later must not be taken for the next
    // request's reply.
    uint8_t reply_owed;
    // Parallel port: the link's time-outs for read, write and direction
    // change.  ZEB_PARPORT_TIMEOUT each from the connection on; the camera
    // driver sets the first two around its row transfers.
    int32_t parport_timeouts[3];
};

// System state (sys_data), created by the connection.
struct zeb_sys_data {
    zp::mutex_handle mutex;  // the device's named mutex, or none
    int32_t os_platform;     // 1 Windows 95 family, 2 NT family, 0 otherwise
};

using zeb_lock_fn = int (*)(zeb_handle handle);
using zeb_io_fn = int (*)(zeb_handle handle, void* buffer, int32_t* write_count,
                          int32_t* read_count);
using zeb_open_fn = int (*)(zeb_handle handle);
using zeb_command_fn = int (*)(zeb_handle handle, int code, int count, ...);

struct zeb_device {
    char* name;              // the name actually opened; owned by the connection
    int32_t interface_type;  // low byte of the domain
    int32_t device_type;     // domain & 0x7F00
    int32_t fwrev;
    int32_t hwrev;
    int32_t devid;  // USB product id (cameras map 0x100..0x10F to 10)
    int32_t serno;
    char* model;   // owned by the driver
    char* devnam;  // owned by the driver
    char* serial;  // owned by the connection
    int32_t io_timeout;
    zeb_io_data* io_data;
    void* device_data;  // owned by the driver
    zeb_sys_data* sys_data;
    zeb_lock_fn zeb_lock;
    zeb_lock_fn zeb_unlock;
    zeb_io_fn zeb_io;
    zeb_open_fn zeb_open;
    zeb_open_fn zeb_close;
    zeb_command_fn zeb_command;
};
