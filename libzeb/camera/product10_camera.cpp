// Product-10 USB cameras: the family's operation table.
#include "libzeb/camera/product10_camera.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/camera/usb_camera.h"

// Each slot of the family's operation table points at the zeb_p10_ function of the same name
// declared in product10_camera.h, except set_bit_depth, which uses zeb_usb_set_bit_depth. A slot
// not named here is value-initialized, so a function pointer left out would be null. flush_rows
// does no camera work: zeb_p10_flush_rows only refuses a negative row count.
const zeb_camera_ops zeb_product10_camera_ops = {
    .family = "product 10",
    .expose_frame = zeb_p10_expose_frame,
    .cancel_exposure = zeb_p10_cancel_exposure,
    .end_exposure = zeb_p10_end_exposure,
    .trigger_exposure = zeb_p10_trigger_exposure,
    .exposure_status = zeb_p10_exposure_status,
    .device_status = zeb_p10_device_status,
    .grab_row = zeb_p10_grab_row,
    .flush_rows = zeb_p10_flush_rows,
    .start_video = zeb_p10_start_video,
    .stop_video = zeb_p10_stop_video,
    .grab_video_frame = zeb_p10_grab_video_frame,
    .set_exposure_time = zeb_p10_set_exposure_time,
    .set_image_area = zeb_p10_set_image_area,
    .set_hbin = zeb_p10_set_hbin,
    .set_vbin = zeb_p10_set_vbin,
    .set_bit_depth = zeb_usb_set_bit_depth,
    .set_tdi = zeb_p10_set_tdi,
    .set_temperature = zeb_p10_set_temperature,
    .get_temperature = zeb_p10_get_temperature,
    .read_temperature = zeb_p10_read_temperature,
    .cooler_power = zeb_p10_cooler_power,
    .set_fan_speed = zeb_p10_set_fan_speed,
    .shutter = zeb_p10_shutter,
    .background_flush = zeb_p10_background_flush,
    .read_ioport = zeb_p10_read_ioport,
    .write_ioport = zeb_p10_write_ioport,
    .configure_ioport = zeb_p10_configure_ioport,
    .get_camera_mode = zeb_p10_get_camera_mode,
    .set_camera_mode = zeb_p10_set_camera_mode,
    .camera_mode_name = zeb_p10_camera_mode_name,
};
