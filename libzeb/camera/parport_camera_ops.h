// The operations of parallel-port cameras that the dispatcher routes to.
#pragma once

#include <cstdint>

#include "../include/libzeb.h"

// Defined in parport_camera.cpp: it installs the family's operation table, resets the link's
// time-outs and echoes a word. It then reads the hardware revision, model, serial (high × 256 +
// low) and firmware revision. It returns ZEB_ERR_IO on a wrong echo, ZEB_ERR_NO_DEVICE for an
// unknown model and ZEB_ERR_NO_MEMORY if the name can't be copied.
int zeb_camera_parport_open(zeb_handle handle);
int zeb_parport_set_exposure_time(zeb_handle handle, int32_t milliseconds);
int zeb_parport_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                               int32_t lr_y);
int zeb_parport_set_hbin(zeb_handle handle, int32_t bin);
int zeb_parport_set_vbin(zeb_handle handle, int32_t bin);
int zeb_parport_exposure_status(zeb_handle handle, int32_t* remaining);
int zeb_parport_set_temperature(zeb_handle handle, double degrees);
int zeb_parport_get_temperature(zeb_handle handle, double* degrees);
int zeb_parport_grab_row(zeb_handle handle, void* row, int32_t width);
int zeb_parport_expose_frame(zeb_handle handle);
int zeb_parport_flush_rows(zeb_handle handle, int32_t rows, int32_t repeat);
int zeb_parport_set_bit_depth(zeb_handle handle, int32_t depth);
int zeb_parport_read_ioport(zeb_handle handle, int32_t* value);
int zeb_parport_write_ioport(zeb_handle handle, int32_t value);
int zeb_parport_configure_ioport(zeb_handle handle, int32_t value);
int zeb_parport_shutter(zeb_handle handle, int32_t code);
