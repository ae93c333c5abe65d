// The operations of parallel-port cameras, by the file that holds them, and
// what they share; their table and the open are in parport_camera.cpp.
//
// The protocol (libzeb/contract/parport_camera_protocol.h) is one of 16-bit
// request words, each answered by a 2-byte reply word.  The camera keeps the
// readout settings the driver sends before each exposure; the driver keeps
// the exposure time, the areas, binning, calibration and the bookkeeping of
// the frame being read.
#pragma once

#include <cstdint>

#include "libzeb/include/libzeb.h"

// Columns clocked out beyond the array: their samples carry the bias.
constexpr int32_t zeb_par_overscan_columns = 69;

// ---- parport_camera.cpp: the exchange every operation uses -------------------
// One request word and its reply word (when `reply` is given).
int zeb_par_exchange(zeb_handle handle, uint16_t word, uint16_t* reply = nullptr);
// The transport's time-outs for one kind of transfer: the first two (read
// and write) follow the transfer, the direction change keeps its own.
void zeb_par_set_transfer_timeouts(zeb_handle handle, int32_t value);
// A time in seconds as the count of microseconds the transport is given.
int32_t zeb_par_microseconds(double seconds);

// ---- parport_exposure.cpp: the exposure cycle --------------------------------
int zeb_par_flush_rows(zeb_handle handle, int32_t rows, int32_t repeat);
int zeb_par_expose_frame(zeb_handle handle);
int zeb_par_exposure_status(zeb_handle handle, int32_t* remaining);

// ---- parport_readout.cpp: rows, with their overscan's bias -------------------
int zeb_par_grab_row(zeb_handle handle, void* row, int32_t width);

// ---- parport_controls.cpp: settings, temperature, shutter, I/O port ----------
int zeb_par_set_exposure_time(zeb_handle handle, int32_t ms);
int zeb_par_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                           int32_t lr_y);
int zeb_par_set_hbin(zeb_handle handle, int32_t bin);
int zeb_par_set_vbin(zeb_handle handle, int32_t bin);
int zeb_par_set_bit_depth(zeb_handle handle, int32_t depth);
int zeb_par_set_temperature(zeb_handle handle, double degrees);
int zeb_par_get_temperature(zeb_handle handle, double* degrees);
int zeb_par_read_temperature(zeb_handle handle, int32_t channel, double* degrees);
int zeb_par_shutter(zeb_handle handle, int32_t code);
int zeb_par_read_ioport(zeb_handle handle, int32_t* value);
int zeb_par_write_ioport(zeb_handle handle, int32_t value);
int zeb_par_configure_ioport(zeb_handle handle, int32_t value);
