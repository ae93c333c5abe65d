// The exposure cycle of USB cameras: not served by this library yet; every
// operation answers -22 until it is.
#include "usb_camera_ops.h"

int zeb_usb_expose_frame(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_usb_cancel_exposure(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_usb_end_exposure(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_usb_trigger_exposure(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_usb_exposure_status(zeb_handle, int32_t*) { return ZEB_ERR_INVALID; }
int zeb_usb_device_status(zeb_handle, uint32_t*) { return ZEB_ERR_INVALID; }
int zeb_usb_grab_row(zeb_handle, void*, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_flush_rows(zeb_handle, int32_t, int32_t) { return ZEB_ERR_INVALID; }
int zeb_usb_start_video(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_usb_stop_video(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_usb_grab_video_frame(zeb_handle, void*, int32_t) { return ZEB_ERR_INVALID; }
