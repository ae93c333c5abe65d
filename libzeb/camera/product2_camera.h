// The operations of product-2 USB cameras, by the file that holds them;
// their table is in product2_camera.cpp.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

// ---- product2_exposure.cpp: the exposure cycle ----------------------------
int zeb_p2_expose_frame(zeb_handle handle);
int zeb_p2_exposure_status(zeb_handle handle, int32_t* remaining);
int zeb_p2_cancel_exposure(zeb_handle handle);
int zeb_p2_flush_rows(zeb_handle handle, int32_t rows, int32_t repeat);

// ---- product2_readout.cpp: rows in batches ---------------------------------
int zeb_p2_grab_row(zeb_handle handle, void* row, int32_t width);

// ---- product2_controls.cpp: settings and controls -------------------------
int zeb_p2_set_exposure_time(zeb_handle handle, int32_t milliseconds);
int zeb_p2_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                          int32_t lr_y);
int zeb_p2_set_hbin(zeb_handle handle, int32_t bin);
int zeb_p2_set_vbin(zeb_handle handle, int32_t bin);
int zeb_p2_set_temperature(zeb_handle handle, double degrees);
int zeb_p2_get_temperature(zeb_handle handle, double* degrees);
int zeb_p2_read_temperature(zeb_handle handle, int32_t channel, double* degrees);
int zeb_p2_shutter(zeb_handle handle, int32_t code);
int zeb_p2_background_flush(zeb_handle handle, int32_t code);
int zeb_p2_read_ioport(zeb_handle handle, int32_t* value);
int zeb_p2_write_ioport(zeb_handle handle, int32_t value);
int zeb_p2_configure_ioport(zeb_handle handle, int32_t value);

// Words of requests the exposure and the controls both send.
int zeb_p2_send_exposure_time(zeb_handle handle, int32_t milliseconds);
int zeb_p2_send_bins(zeb_handle handle, int32_t hbin, int32_t vbin);
int zeb_p2_send_corner(zeb_handle handle, int32_t ul_x, int32_t ul_y);
