// The operations of USB cameras that the dispatcher routes to: the exposure
// cycle and readout, and the camera's controls.
#pragma once

#include <cstdint>

#include "../include/libzeb.h"
#include "camdata.h"

// Identification, when the camera is opened.
int zeb_camera_usb_open(zeb_handle handle);

// Exposure and readout.
int zeb_usb_expose_frame(zeb_handle handle);
int zeb_usb_cancel_exposure(zeb_handle handle);
int zeb_usb_end_exposure(zeb_handle handle);
int zeb_usb_trigger_exposure(zeb_handle handle);
// As defined in usb_exposure.cpp this returns ZEB_ERR_INVALID and leaves *remaining unwritten, so
// a caller must not read it after a nonzero result.
int zeb_usb_exposure_status(zeb_handle handle, int32_t* remaining);
int zeb_usb_device_status(zeb_handle handle, uint32_t* status);
// The shared check zeb_usb_row_width caps a row at the image width and returns -12 unless
// zeb_camera_usb_open has allocated the row buffer.
int zeb_usb_grab_row(zeb_handle handle, void* row, int32_t width);
int zeb_usb_flush_rows(zeb_handle handle, int32_t rows, int32_t repeat);
// A camera without the video capability answers through zeb_usb_video_not_supported, and
// zeb_usb_expose_allowed refuses single exposures while video_state is 2.
int zeb_usb_start_video(zeb_handle handle);
int zeb_usb_stop_video(zeb_handle handle);
int zeb_usb_grab_video_frame(zeb_handle handle, void* buffer, int32_t size);

// Controls.
int zeb_usb_set_exposure_time(zeb_handle handle, int32_t milliseconds);
// The shared rule in zeb_usb_area_accepted refuses a negative upper-left corner and leaves the
// lower-right one unchecked.
int zeb_usb_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x,
                           int32_t lr_y);
int zeb_usb_set_hbin(zeb_handle handle, int32_t bin);
int zeb_usb_set_vbin(zeb_handle handle, int32_t bin);
int zeb_usb_set_bit_depth(zeb_handle handle, int32_t depth);
int zeb_usb_set_temperature(zeb_handle handle, double degrees);
// Readings follow degrees = AD x temp_slope + temp_intercept, the pair that identification stores
// in the record.
int zeb_usb_read_temperature(zeb_handle handle, int32_t channel, double* degrees);
int zeb_usb_cooler_power(zeb_handle handle, double* power);
int zeb_usb_shutter(zeb_handle handle, int32_t code);
int zeb_usb_background_flush(zeb_handle handle, int32_t code);
int zeb_usb_get_camera_mode(zeb_handle handle, int32_t* mode);
int zeb_usb_set_camera_mode(zeb_handle handle, int32_t mode);
int zeb_usb_camera_mode_name(zeb_handle handle, int32_t mode, char* buffer, int32_t size);
int zeb_usb_set_fan_speed(zeb_handle handle, int32_t speed);
int zeb_usb_read_ioport(zeb_handle handle, int32_t* value);
int zeb_usb_write_ioport(zeb_handle handle, int32_t value);
int zeb_usb_configure_ioport(zeb_handle handle, int32_t value);
// SUPPORTS_TDI is set at open only for product-10 firmware from 0x0110 on.
int zeb_usb_set_tdi(zeb_handle handle, int32_t rate, int32_t flags);
