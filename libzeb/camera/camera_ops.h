// The operations of one camera family (product-2 and product-10 USB
// cameras, parallel-port cameras), chosen when the camera opens and kept in
// its camera record.  The frame (camera_driver.cpp) checks the command and
// its argument count, answers what it can from the record, and calls these.
//
// Common to every operation unless its line says otherwise:
// - it is called with a checked handle whose camera record exists;
// - the device lock is NOT held on entry: each exchange takes it inside
//   zeb_io, so a multi-exchange operation may interleave with another
//   thread's exchanges (callers serialise operations on one camera);
// - it blocks while it exchanges with the camera (up to the transport's
//   time-out per exchange);
// - it returns 0 or a negative error number, and a failed exchange is
//   logged as "Communication error: %d [%s]".
// Values are already read from the caller's pointers; the result pointers
// and buffers an operation is given are there (the frame refuses missing
// ones, and negative row widths and buffer sizes, with -22).
// A member left empty is a command the family does not serve: the frame
// answers it in one place (-14 for the background flush, -22 otherwise).
// The families' tables are in product2_camera.cpp, product10_camera.cpp and
// parport_camera.cpp, their operations in the files product2_camera.h,
// product10_camera.h and parport_camera.h list; what both USB families share
// is in usb_camera.h.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

struct zeb_camera_ops {
    const char* family;  // for log lines and tests: "product 2" ...

    // ---- Exposure cycle --------------------------------------------------
    int (*expose_frame)(zeb_handle handle);
    // After the frame has reset the row state.
    int (*cancel_exposure)(zeb_handle handle);
    int (*end_exposure)(zeb_handle handle);
    int (*trigger_exposure)(zeb_handle handle);
    // Remaining exposure through `remaining`.
    int (*exposure_status)(zeb_handle handle, int32_t* remaining);
    // After the frame has stored ZEB_CAMERA_STATUS_UNKNOWN in *status; may
    // leave it there (no status word for this camera).
    int (*device_status)(zeb_handle handle, uint32_t* status);
    // One row of `width` pixels into `row` (16 bits each, or 8 in 8-bit
    // mode).  May download as much of the frame as the row needs first.
    int (*grab_row)(zeb_handle handle, void* row, int32_t width);
    int (*flush_rows)(zeb_handle handle, int32_t rows, int32_t repeat);
    int (*start_video)(zeb_handle handle);
    int (*stop_video)(zeb_handle handle);
    int (*grab_video_frame)(zeb_handle handle, void* buffer, int32_t size);

    // ---- Settings --------------------------------------------------------
    int (*set_exposure_time)(zeb_handle handle, int32_t milliseconds);
    int (*set_image_area)(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                          int32_t lr_y);
    int (*set_hbin)(zeb_handle handle, int32_t bin);
    int (*set_vbin)(zeb_handle handle, int32_t bin);
    int (*set_bit_depth)(zeb_handle handle, int32_t depth);
    int (*set_tdi)(zeb_handle handle, int32_t rate, int32_t flags);

    // ---- Temperature and cooler ------------------------------------------
    int (*set_temperature)(zeb_handle handle, double degrees);
    // The sensor temperature (what ZEBGetTemperature reports).
    int (*get_temperature)(zeb_handle handle, double* degrees);
    // A temperature channel (ZEB_TEMPERATURE_PRIMARY, _SECONDARY).
    int (*read_temperature)(zeb_handle handle, int32_t channel, double* degrees);
    int (*cooler_power)(zeb_handle handle, double* percent);
    int (*set_fan_speed)(zeb_handle handle, int32_t speed);

    // ---- Shutter, flushing, I/O port -------------------------------------
    // Open or close the shutter now (trigger codes never get here: the
    // frame keeps them for the next exposure).
    int (*shutter)(zeb_handle handle, int32_t code);
    int (*background_flush)(zeb_handle handle, int32_t code);
    int (*read_ioport)(zeb_handle handle, int32_t* value);
    int (*write_ioport)(zeb_handle handle, int32_t value);
    int (*configure_ioport)(zeb_handle handle, int32_t value);

    // ---- Camera modes ----------------------------------------------------
    // After the frame has stored 0 in *mode.
    int (*get_camera_mode)(zeb_handle handle, int32_t* mode);
    // The mode value itself, not a pointer.
    int (*set_camera_mode)(zeb_handle handle, int32_t mode);
    // After the frame has zero-filled `size` bytes of `buffer`; copies at
    // most size - 1 characters.
    int (*camera_mode_name)(zeb_handle handle, int32_t mode, char* buffer, int32_t size);
};

// The families' tables.
extern const zeb_camera_ops zeb_product2_camera_ops;
extern const zeb_camera_ops zeb_product10_camera_ops;
extern const zeb_camera_ops zeb_parport_camera_ops;

// The interfaces' opens (usb_identify.cpp, parport_camera.cpp): identify
// the camera, fill its record and choose its family's table.
int zeb_camera_usb_open(zeb_handle handle);
int zeb_camera_parport_open(zeb_handle handle);
