// Parallel-port cameras: their protocol is not served by this library yet;
// opening one, and every operation, answers -22 until it is.
#include "parport_camera_ops.h"

int zeb_camera_parport_open(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_parport_set_exposure_time(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_set_image_area(zeb_handle, int32_t, int32_t, int32_t, int32_t)
{
    return ZEB_ERR_INVALID;
}
int zeb_parport_set_hbin(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_set_vbin(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_exposure_status(zeb_handle, int32_t*) { return ZEB_ERR_INVALID; }
int zeb_parport_set_temperature(zeb_handle, double) { return ZEB_ERR_INVALID; }
int zeb_parport_get_temperature(zeb_handle, double*) { return ZEB_ERR_INVALID; }
int zeb_parport_grab_row(zeb_handle, void*, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_expose_frame(zeb_handle) { return ZEB_ERR_INVALID; }
int zeb_parport_flush_rows(zeb_handle, int32_t, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_set_bit_depth(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_read_ioport(zeb_handle, int32_t*) { return ZEB_ERR_INVALID; }
int zeb_parport_write_ioport(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_configure_ioport(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
int zeb_parport_shutter(zeb_handle, int32_t) { return ZEB_ERR_INVALID; }
