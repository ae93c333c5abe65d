// Parallel-port cameras: the family's operation table, the open that
// identifies the camera, the exchange every operation uses, and what the
// family answers without asking the camera.
#include "libzeb/camera/parport_camera.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_ops.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/contract/parport_camera_protocol.h"
#include "libzeb/contract/sensors.h"
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"
#include "libzeb/include/libzeb_ext.h"

namespace {

// The link's time-outs (zeb_io_data::parport_timeouts) the driver sets;
// the third, the direction change's, stays as the connection left it.
enum { timeout_read = 0, timeout_write = 1 };

// Temperature calibration by hardware revision: degrees = raw x slope +
// intercept.  False for a revision without one.
bool temperature_calibration(int32_t hwrev, camdata* cam)
{
    zeb_par_converter converter = {};
    if (!zeb_par_find_converter(hwrev, &converter))
        return false;
    cam->temp_slope = converter.slope;
    cam->temp_intercept = converter.intercept;
    return true;
}

// A query word whose reply carries its value in the low byte.
int query_byte(zeb_handle handle, uint16_t word, int32_t* value)
{
    uint16_t reply = 0;
    const int error = zeb_par_exchange(handle, word, &reply);
    if (!error)
        *value = reply & 0xFF;
    return error;
}

// Cancelling closes the shutter, through the command entry so that it logs
// and behaves exactly as a caller's shutter command would.
int cancel_exposure(zeb_handle handle)
{
    int32_t close = ZEB_SHUTTER_CLOSE;
    return zeb_dev(handle)->zeb_command(handle, ZEB_CMD_CONTROL_SHUTTER, 1, &close);
}

// One readout mode, and no status word.
int set_camera_mode(zeb_handle, int32_t) { return 0; }
int get_camera_mode(zeb_handle, int32_t*) { return 0; }
int camera_mode_name(zeb_handle, int32_t mode, char* buffer, int32_t size)
{
    return zeb_default_mode_name(mode, buffer, size, false);
}
int device_status(zeb_handle, uint32_t*) { return 0; }

}  // namespace

int zeb_par_exchange(zeb_handle handle, uint16_t word, uint16_t* reply)
{
    zeb_request r = zeb_make_request(word);
    const int error = zeb_exchange(handle, r, 2, 2);
    if (!error && reply)
        *reply = zeb_be16(r.bytes);
    return error;
}

void zeb_par_set_transfer_timeouts(zeb_handle handle, int32_t value)
{
    int32_t* timeouts = zeb_dev(handle)->io_data->parport_timeouts;
    timeouts[timeout_read] = value;
    timeouts[timeout_write] = value;
}

int32_t zeb_par_microseconds(double seconds)
{
    const double us = seconds / 0.000001;
    return us >= 2147483647.0 ? 2147483647 : int32_t(us);
}

int zeb_camera_parport_open(zeb_handle handle)
{
    zeb_device* device = zeb_dev(handle);
    camdata* cam = zeb_camera_data(handle);
    cam->ops = &zeb_parport_camera_ops;
    // The link's time-outs as the connection set them.
    for (int32_t& t : device->io_data->parport_timeouts)
        t = ZEB_PARPORT_TIMEOUT;
    cam->bias_correction = 1;
    cam->bias_level = 200;

    uint16_t reply = 0;
    if (int error = zeb_par_exchange(handle, ZEB_PAR_ECHO, &reply))
        return error;
    if (reply != ZEB_PAR_ECHO) {
        zeb_debug(ZEB_LOG_FAIL, "Echo back from camera failed.");
        return ZEB_ERR_IO;
    }
    if (int error = query_byte(handle, ZEB_PAR_GET_HWREV, &device->hwrev))
        return error;
    if (int error = query_byte(handle, ZEB_PAR_GET_MODEL_ID, &device->devid))
        return error;
    const zeb_ccd_model* sensor = zeb_find_ccd_model(uint16_t(device->devid));
    if (!sensor)
        return ZEB_ERR_NO_DEVICE;
    cam->array_area = sensor->array_area;
    cam->visible_area = sensor->visible_area;
    cam->pixel_width = sensor->pixel_width;
    cam->pixel_height = sensor->pixel_height;
    device->model = zeb_mem_strdup(sensor->name);
    if (!device->model)
        return ZEB_ERR_NO_MEMORY;
    const zeb_area& a = cam->array_area;
    const zeb_area& v = cam->visible_area;
    zeb_debug(ZEB_LOG_INFO, "     Name: %s", device->model);
    zeb_debug(ZEB_LOG_INFO, "    Array: (%4d,%4d),(%4d,%4d)", a.ul_x, a.ul_y, a.lr_x, a.lr_y);
    zeb_debug(ZEB_LOG_INFO, "  Visible: (%4d,%4d),(%4d,%4d)", v.ul_x, v.ul_y, v.lr_x, v.lr_y);

    int32_t high = 0, low = 0;
    if (int error = query_byte(handle, ZEB_PAR_GET_SERIAL_HIGH, &high))
        return error;
    if (int error = query_byte(handle, ZEB_PAR_GET_SERIAL_LOW, &low))
        return error;
    device->serno = high * 256 + low;
    if (int error = query_byte(handle, ZEB_PAR_GET_FWREV, &device->fwrev))
        return error;
    if (temperature_calibration(device->hwrev, cam))
        cam->capabilities |= ZEB_EXT_SUPPORTS_SET_POINT;
    else
        zeb_debug(ZEB_LOG_WARN, "Could not set temperature parameters.");

    cam->image_area = cam->visible_area;
    cam->vbin = cam->hbin = 1;
    cam->vflushbin = cam->hflushbin = 4;
    // The exposure time together with the time base and ticks the camera
    // is sent: with time base 0 an exposure would only move the shutter.
    zeb_par_set_exposure_time(handle, 100);
    cam->bit_depth = ZEB_BIT_DEPTH_16;
    cam->row_width = v.lr_x - v.ul_x;
    cam->rows_left = cam->rows_total = cam->batch_rows = cam->batch_index = 1;
    return 0;
}

const zeb_camera_ops zeb_parport_camera_ops = {
    .family = "parallel port",
    .expose_frame = zeb_par_expose_frame,
    .cancel_exposure = cancel_exposure,
    .exposure_status = zeb_par_exposure_status,
    .device_status = device_status,
    .grab_row = zeb_par_grab_row,
    .flush_rows = zeb_par_flush_rows,
    .set_exposure_time = zeb_par_set_exposure_time,
    .set_image_area = zeb_par_set_image_area,
    .set_hbin = zeb_par_set_hbin,
    .set_vbin = zeb_par_set_vbin,
    .set_bit_depth = zeb_par_set_bit_depth,
    .set_temperature = zeb_par_set_temperature,
    .get_temperature = zeb_par_get_temperature,
    .read_temperature = zeb_par_read_temperature,
    .shutter = zeb_par_shutter,
    .read_ioport = zeb_par_read_ioport,
    .write_ioport = zeb_par_write_ioport,
    .configure_ioport = zeb_par_configure_ioport,
    .get_camera_mode = get_camera_mode,
    .set_camera_mode = set_camera_mode,
    .camera_mode_name = camera_mode_name,
};
