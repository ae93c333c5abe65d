// The controls of USB cameras: not served by this library yet; every
// operation answers -22 until it is.
#include "usb_camera_ops.h"

// Each control returns ZEB_ERR_INVALID without touching the handle or any out-pointer, so
// *degrees, *power, *mode or *value keep whatever they held before the call.
int zeb_usb_set_exposure_time(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_set_image_area(zeb_handle, int32_t, int32_t, int32_t, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_set_hbin(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_set_vbin(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
// No depth is accepted; the depth stays the 16 bits set when the camera is opened.
int zeb_usb_set_bit_depth(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_set_temperature(zeb_handle, double) { return ZEB_ERR_INVALID; }
int zeb_usb_read_temperature(zeb_handle, int32_t, double*) { return ZEB_ERR_INVALID; }
int zeb_usb_cooler_power(zeb_handle, double*) { return ZEB_ERR_INVALID; }
int zeb_usb_shutter(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_background_flush(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_get_camera_mode(zeb_handle, int32_t*) { return ZEB_ERR_INVALID; }
int zeb_usb_set_camera_mode(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
// The buffer is left as passed and is not even terminated, so a caller must not print it after
// this error.
int zeb_usb_camera_mode_name(zeb_handle, int32_t, char*, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_set_fan_speed(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_read_ioport(zeb_handle, int32_t*) { return ZEB_ERR_INVALID; }
int zeb_usb_write_ioport(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_configure_ioport(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_set_tdi(zeb_handle, int32_t, int32_t) { return ZEB_ERR_INVALID; }
