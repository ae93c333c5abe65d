// The device table: one zeb_device record per open handle, tying a connected
// transport to a device driver through six function members.
#pragma once

#include <cstdint>

#include "../include/libzeb.h"

struct zeb_io_data;   // transport state (connection)
struct zeb_sys_data;  // named mutex and platform code (connection)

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

extern zeb_device* zeb_devices[ZEB_MAX_DEVICES];

// The record of an open handle, or none after logging the out-of-range or
// NULL-device warning under the caller's name.
zeb_device* zeb_device_checked(const char* function, zeb_handle handle);

int devalloc(zeb_handle* handle);
int devfree(zeb_handle handle);

// The record behind a handle already checked by the caller.
inline zeb_device* zeb_dev(zeb_handle handle) { return zeb_devices[handle]; }
