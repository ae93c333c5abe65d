// The operations of product-10 USB cameras, by the file that holds them;
// their table is in product10_camera.cpp.
#pragma once

#include <cstdint>

#include "libzeb/camera/camdata.h"
#include "libzeb/camera/frame_layout.h"
#include "libzeb/include/libzeb.h"

// ---- product10_exposure.cpp: the exposure cycle ---------------------------
int zeb_p10_expose_frame(zeb_handle handle);
int zeb_p10_exposure_status(zeb_handle handle, int32_t* remaining);
int zeb_p10_device_status(zeb_handle handle, uint32_t* status);
int zeb_p10_cancel_exposure(zeb_handle handle);
int zeb_p10_end_exposure(zeb_handle handle);
int zeb_p10_trigger_exposure(zeb_handle handle);
int zeb_p10_flush_rows(zeb_handle handle, int32_t rows, int32_t repeat);

// ---- product10_readout.cpp: the frame download and the rows ---------------
int zeb_p10_grab_row(zeb_handle handle, void* row, int32_t width);
// The readout geometry of the current frame, as the camera record holds it,
// and the record given a new one.
zeb_frame_geometry zeb_p10_geometry(const camdata* cam);
void zeb_p10_set_geometry(camdata* cam, const zeb_frame_geometry& geometry);
// A new download of a frame of that geometry: frame_bytes_left, a frame
// buffer that holds what is kept of it (kept while frames do not grow),
// nothing arrived yet.  -12 when the frame cannot be held.
int zeb_p10_start_download(camdata* cam);

// ---- product10_video.cpp: video mode ------------------------------------------
int zeb_p10_start_video(zeb_handle handle);
int zeb_p10_stop_video(zeb_handle handle);
int zeb_p10_grab_video_frame(zeb_handle handle, void* buffer, int32_t size);

// ---- product10_controls.cpp: settings and controls ------------------------
int zeb_p10_set_exposure_time(zeb_handle handle, int32_t milliseconds);
int zeb_p10_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                           int32_t lr_y);
int zeb_p10_set_hbin(zeb_handle handle, int32_t bin);
int zeb_p10_set_vbin(zeb_handle handle, int32_t bin);
int zeb_p10_set_tdi(zeb_handle handle, int32_t rate, int32_t flags);
int zeb_p10_set_temperature(zeb_handle handle, double degrees);
int zeb_p10_get_temperature(zeb_handle handle, double* degrees);
int zeb_p10_read_temperature(zeb_handle handle, int32_t channel, double* degrees);
int zeb_p10_cooler_power(zeb_handle handle, double* power);
int zeb_p10_set_fan_speed(zeb_handle handle, int32_t speed);
int zeb_p10_shutter(zeb_handle handle, int32_t code);
int zeb_p10_background_flush(zeb_handle handle, int32_t code);
int zeb_p10_read_ioport(zeb_handle handle, int32_t* value);
int zeb_p10_write_ioport(zeb_handle handle, int32_t value);
int zeb_p10_configure_ioport(zeb_handle handle, int32_t value);
int zeb_p10_get_camera_mode(zeb_handle handle, int32_t* mode);
int zeb_p10_set_camera_mode(zeb_handle handle, int32_t mode);
int zeb_p10_camera_mode_name(zeb_handle handle, int32_t mode, char* buffer, int32_t size);
