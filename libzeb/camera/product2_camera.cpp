// Product-2 USB cameras: the family's operation table, and what the family
// answers without asking the camera.
#include "libzeb/camera/product2_camera.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/usb_camera.h"

namespace {

// No status word: the frame's "unknown" stays.
int device_status(zeb_handle, uint32_t*) { return 0; }

// No cooler power, no fan control.
int cooler_power(zeb_handle, double* power)
{
    *power = 0.0;
    return ZEB_ERR_NOT_SUPPORTED;
}
int set_fan_speed(zeb_handle, int32_t) { return ZEB_ERR_NOT_SUPPORTED; }

// No video: every video operation is refused.
int start_video(zeb_handle) { return zeb_usb_video_not_supported(); }
int stop_video(zeb_handle) { return zeb_usb_video_not_supported(); }
int grab_video_frame(zeb_handle, void*, int32_t) { return zeb_usb_video_not_supported(); }

// One readout mode: "Default Mode", mode 0.
int get_camera_mode(zeb_handle, int32_t*) { return 0; }
int set_camera_mode(zeb_handle, int32_t mode) { return mode > 0 ? ZEB_ERR_INVALID : 0; }
int camera_mode_name(zeb_handle, int32_t mode, char* buffer, int32_t size)
{
    return zeb_default_mode_name(mode, buffer, size, true);
}

}  // namespace

// End and trigger exposure and TDI are not served (-22).
const zeb_camera_ops zeb_product2_camera_ops = {
    .family = "product 2",
    .expose_frame = zeb_p2_expose_frame,
    .cancel_exposure = zeb_p2_cancel_exposure,
    .exposure_status = zeb_p2_exposure_status,
    .device_status = device_status,
    .grab_row = zeb_p2_grab_row,
    .flush_rows = zeb_p2_flush_rows,
    .start_video = start_video,
    .stop_video = stop_video,
    .grab_video_frame = grab_video_frame,
    .set_exposure_time = zeb_p2_set_exposure_time,
    .set_image_area = zeb_p2_set_image_area,
    .set_hbin = zeb_p2_set_hbin,
    .set_vbin = zeb_p2_set_vbin,
    .set_bit_depth = zeb_usb_set_bit_depth,
    .set_temperature = zeb_p2_set_temperature,
    .get_temperature = zeb_p2_get_temperature,
    .read_temperature = zeb_p2_read_temperature,
    .cooler_power = cooler_power,
    .set_fan_speed = set_fan_speed,
    .shutter = zeb_p2_shutter,
    .background_flush = zeb_p2_background_flush,
    .read_ioport = zeb_p2_read_ioport,
    .write_ioport = zeb_p2_write_ioport,
    .configure_ioport = zeb_p2_configure_ioport,
    .get_camera_mode = get_camera_mode,
    .set_camera_mode = set_camera_mode,
    .camera_mode_name = camera_mode_name,
};
