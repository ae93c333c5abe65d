// Product-2 cameras: settings (sent at once), temperature in the camera's
// AD values, shutter, background flush and I/O port.
#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product2_camera.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/camera/usb_temperature.h"
#include "libzeb/contract/camera2_protocol.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"

namespace {

// Sends the request word with only the low byte of `value` in byte 2, three bytes in all, and
// reads no reply, so a value above 255 reaches the camera as its low byte alone (256 goes as 0).
int send_byte(zeb_handle handle, uint16_t word, int32_t value)
{
    zeb_request r = zeb_make_request(word);
    r.bytes[2] = uint8_t(value);
    return zeb_exchange(handle, r, 3, 0);
}

// Bins of 1 to 16 inclusive; the bin setters refuse any other value before sending anything.
bool bin_in_range(int32_t bin) { return bin >= 1 && bin <= 16; }

}  // namespace

// The exposure start sends the stored exposure through here as well; a negative value goes out as
// its 32-bit two's-complement pattern.
int zeb_p2_send_exposure_time(zeb_handle handle, int32_t milliseconds)
{
    zeb_request r = zeb_make_request(ZEB_P2_SET_EXPOSURE_TIME);
    zeb_put_be32(r.bytes + 4, uint32_t(milliseconds));
    return zeb_exchange(handle, r, 8, 0);
}

// Both bins travel in one request, so setting either bin sends the other's current value alongside
// it.
int zeb_p2_send_bins(zeb_handle handle, int32_t hbin, int32_t vbin)
{
    zeb_request r = zeb_make_request(ZEB_P2_SET_BINS);
    zeb_put_be16(r.bytes + 2, uint32_t(hbin));
    zeb_put_be16(r.bytes + 4, uint32_t(vbin));
    return zeb_exchange(handle, r, 6, 0);
}

int zeb_p2_send_corner(zeb_handle handle, int32_t ul_x, int32_t ul_y)
{
    zeb_request r = zeb_make_request(ZEB_P2_SET_CORNER);
    zeb_put_be16(r.bytes + 2, uint32_t(ul_x));
    zeb_put_be16(r.bytes + 4, uint32_t(ul_y));
    return zeb_exchange(handle, r, 6, 0);
}

int zeb_p2_set_exposure_time(zeb_handle handle, int32_t milliseconds)
{
    if (int error = zeb_p2_send_exposure_time(handle, milliseconds))
        return error;
    // The record changes only after the camera accepts the time, so a failed send leaves the old
    // time for the next exposure start.
    zeb_camera_data(handle)->exposure = milliseconds;
    return 0;
}

int zeb_p2_set_image_area(zeb_handle handle, int32_t ul_x, int32_t ul_y, int32_t lr_x, int32_t lr_y)
{
    camdata* cam = zeb_camera_data(handle);
    const zeb_device* device = zeb_dev(handle);
    // Older cameras of hardware 0x01xx cannot read beyond their binned
    // visible area.
    if (device->fwrev < 0x0300 && (device->hwrev >> 8 & 0xFF) == 0x01 &&
        (int64_t(lr_x) > int64_t(cam->hbin) * cam->visible_area.lr_x ||
         int64_t(lr_y) > int64_t(cam->vbin) * cam->visible_area.lr_y)) {
        zeb_debug(ZEB_LOG_WARN, "Area out of bounds: (%4d,%4d),(%4d,%4d)", ul_x, ul_y, lr_x, lr_y);
        return ZEB_ERR_INVALID;
    }
    // The general area check runs before the corner is sent; only the upper-left corner reaches
    // the camera, while the whole area is kept in the record only when both steps succeed.
    int error;
    if ((error = zeb_usb_area_accepted(ul_x, ul_y, lr_x, lr_y)) ||
        (error = zeb_p2_send_corner(handle, ul_x, ul_y)))
        return error;
    cam->image_area = {ul_x, ul_y, lr_x, lr_y};
    return 0;
}

int zeb_p2_set_hbin(zeb_handle handle, int32_t bin)
{
    camdata* cam = zeb_camera_data(handle);
    if (!bin_in_range(bin))
        return ZEB_ERR_INVALID;
    // The new horizontal bin is paired with the stored vertical one; `hbin` is updated only on
    // success.
    if (int error = zeb_p2_send_bins(handle, bin, cam->vbin))
        return error;
    cam->hbin = bin;
    return 0;
}

int zeb_p2_set_vbin(zeb_handle handle, int32_t bin)
{
    camdata* cam = zeb_camera_data(handle);
    if (!bin_in_range(bin))
        return ZEB_ERR_INVALID;
    if (int error = zeb_p2_send_bins(handle, cam->hbin, bin))
        return error;
    cam->vbin = bin;
    return 0;
}

int zeb_p2_set_temperature(zeb_handle handle, double degrees)
{
    // Firmware below 0x0200 gets no request at all, and the setpoint is reported as accepted.
    if (zeb_dev(handle)->fwrev < 0x0200)
        return 0;
    const camdata* cam = zeb_camera_data(handle);
    // With a zero slope there is no conversion and 255 is sent; otherwise, for example, intercept
    // -50, slope 0.5 and -20 degrees give (-20 + 50) / 0.5 = 60, and a result `zeb_low16_of`
    // rejects fails the call before sending.
    uint16_t ad = 255;
    if (cam->temp_slope != 0.0 &&
        !zeb_low16_of((degrees - cam->temp_intercept) / cam->temp_slope, &ad))
        return ZEB_ERR_INVALID;
    zeb_debug(ZEB_LOG_INFO, "Temperature slope, intercept, AD val, %f %f %f %d", degrees,
              cam->temp_slope, cam->temp_intercept, int(ad));
    zeb_request r = zeb_make_request(ZEB_P2_TEMPERATURE);
    zeb_put_be16(r.bytes + 2, ad);
    return zeb_exchange(handle, r, 4, 0);
}

int zeb_p2_read_temperature(zeb_handle handle, int32_t channel, double* degrees)
{
    // Only the primary channel is read; any other channel reports 0 degrees and succeeds without
    // asking the camera.
    if (channel != ZEB_TEMPERATURE_PRIMARY) {
        *degrees = 0.0;
        return 0;
    }
    zeb_request r = zeb_make_request(ZEB_P2_TEMPERATURE);
    // The two-byte reply's second byte is the AD reading, turned back by the inverse of the
    // setpoint formula: 60 * 0.5 - 50 = -20 degrees.
    if (int error = zeb_exchange(handle, r, 2, 2))
        return error;
    const camdata* cam = zeb_camera_data(handle);
    *degrees = r.bytes[1] * cam->temp_slope + cam->temp_intercept;
    return 0;
}

int zeb_p2_get_temperature(zeb_handle handle, double* degrees)
{
    return zeb_p2_read_temperature(handle, ZEB_TEMPERATURE_PRIMARY, degrees);
}

int zeb_p2_shutter(zeb_handle handle, int32_t code)
{
    return send_byte(handle, ZEB_P2_SHUTTER, code);
}

int zeb_p2_background_flush(zeb_handle handle, int32_t code)
{
    // Only the off and on codes are accepted, checked before the firmware, so a bad code is
    // invalid even on early firmware.
    if (code != ZEB_BGFLUSH_OFF && code != ZEB_BGFLUSH_ON)
        return ZEB_ERR_INVALID;
    if (zeb_dev(handle)->fwrev < 0x0300) {
        zeb_debug(ZEB_LOG_WARN, "Background flush commanded on early firmware.");
        return ZEB_ERR_NOT_SUPPORTED;
    }
    zeb_request r = zeb_make_request(ZEB_P2_BACKGROUND_FLUSH);
    zeb_put_be16(r.bytes + 2, uint32_t(code));
    return zeb_exchange(handle, r, 4, 0);
}

int zeb_p2_read_ioport(zeb_handle handle, int32_t* value)
{
    zeb_request r = zeb_make_request(ZEB_P2_READ_IOPORT);
    // The one-byte reply gives a port value from 0 to 255.
    if (int error = zeb_exchange(handle, r, 2, 1))
        return error;
    *value = r.bytes[0];
    return 0;
}

int zeb_p2_write_ioport(zeb_handle handle, int32_t value)
{
    return send_byte(handle, ZEB_P2_WRITE_IOPORT, value);
}

int zeb_p2_configure_ioport(zeb_handle handle, int32_t value)
{
    return send_byte(handle, ZEB_P2_CONFIGURE_IOPORT, value);
}
