// Product-10 cameras: starting, watching and stopping an exposure.
#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product10_camera.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"

namespace {

// Byte 16 of the exposure request.
uint8_t exposure_flags(const camdata* cam)
{
    uint8_t flags = 0;
    if (cam->frame_type & ZEB_FRAME_TYPE_DARK)
        flags |= 0x01;
    if (cam->ext_trigger && !cam->ext_trigger_high)
        flags |= 0x02;
    if (cam->ext_trigger && cam->ext_trigger_high)
        flags |= 0x04;
    if (cam->frame_type & ZEB_FRAME_TYPE_FLOOD)
        flags |= 0x08;
    if (cam->video_state == 1 && (cam->capabilities & SUPPORTS_VIDEO))
        flags |= 0x10;
    if (cam->ext_control)
        flags |= 0x20;
    return flags;
}

// Firmware below 0x0200 reports no geometry: the frame is then the image's
// rows one after the other, each read left to right.
void plain_frame(camdata* cam)
{
    cam->grab_height = cam->rows_left;
    cam->top_flush = 0;
    cam->bottom_height = 0;
    cam->bottom_flush = cam->rows_left;
    cam->left_width = cam->row_width;
    cam->left_offset = 0;
    cam->right_width = 0;
    cam->right_offset = cam->row_width;
}

void reported_frame(camdata* cam, const uint8_t* reply)
{
    cam->grab_height = zeb_le16(reply + 0);
    cam->top_flush = zeb_le16(reply + 2);
    cam->bottom_flush = zeb_le16(reply + 4);
    cam->left_width = zeb_le16(reply + 11);
    cam->left_offset = zeb_le16(reply + 13);
    cam->right_width = zeb_le16(reply + 15);
    cam->right_offset = zeb_le16(reply + 17);
    cam->bottom_height = zeb_le16(reply + 44);
}

}  // namespace

int zeb_p10_expose_frame(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    if (int error = zeb_usb_expose_allowed(cam))
        return error;
    const int64_t height = zeb_image_height(cam);
    int64_t width = zeb_image_width(cam);
    if (cam->tdi_rate != 0 && width % 256 != 0 && width > 0)
        width = (width / 256 + 1) * 256;
    cam->rows_left = zeb_clamp32(height);
    cam->row_width = zeb_clamp32(width);
    cam->rows_done = 0;
    // Width and height travel in 16 bits: an image they cannot describe is
    // refused rather than sent cut.
    if (width <= 0 || width > 0xFFFF || height < 0 || height > 0xFFFF)
        return ZEB_ERR_INVALID;

    const bool reports_geometry = zeb_dev(handle)->fwrev >= 0x0200;
    zeb_request r = zeb_make_request(0x0005);
    zeb_put_be16(r.bytes + 2, uint32_t(cam->row_width));
    zeb_put_be16(r.bytes + 4, uint32_t(cam->image_area.ul_x));
    zeb_put_be16(r.bytes + 6, uint32_t(cam->rows_left));
    zeb_put_be16(r.bytes + 8, uint32_t(cam->image_area.ul_y));
    r.bytes[10] = uint8_t(cam->hbin);
    r.bytes[11] = uint8_t(cam->vbin);
    zeb_put_be32(r.bytes + 12, uint32_t(cam->exposure));
    r.bytes[16] = exposure_flags(cam);
    if (r.bytes[16] & 0x10)
        cam->video_state = 2;
    if (int error = zeb_exchange(handle, r, reports_geometry ? 64 : 32, reports_geometry ? 64 : 0))
        return error;

    if (reports_geometry)
        reported_frame(cam, r.bytes);
    else
        plain_frame(cam);
    zeb_debug(ZEB_LOG_INFO, "         Grab Height: %d", cam->grab_height);
    zeb_debug(ZEB_LOG_INFO, "           Top Flush: %d", cam->top_flush);
    zeb_debug(ZEB_LOG_INFO, "       Bottom Height: %d", cam->bottom_height);
    zeb_debug(ZEB_LOG_INFO, "        Bottom Flush: %d", cam->bottom_flush);
    zeb_debug(ZEB_LOG_INFO, "          Left Width: %d", cam->left_width);
    zeb_debug(ZEB_LOG_INFO, "         Left Offset: %d", cam->left_offset);
    zeb_debug(ZEB_LOG_INFO, "         Right Width: %d", cam->right_width);
    zeb_debug(ZEB_LOG_INFO, "        Right Offset: %d", cam->right_offset);
    return zeb_p10_start_download(cam);
}

int zeb_p10_exposure_status(zeb_handle handle, int32_t* remaining)
{
    zeb_request r = zeb_make_request(0x0006);
    if (int error = zeb_exchange(handle, r, 2, 4))
        return error;
    *remaining = int32_t(zeb_be32(r.bytes));
    return 0;
}

int zeb_p10_device_status(zeb_handle handle, uint32_t* status)
{
    if (zeb_dev(handle)->fwrev == 0x0100) {
        *status = ZEB_CAMERA_STATUS_UNKNOWN;
        return 0;
    }
    zeb_request r = zeb_make_request(0x000C);
    if (int error = zeb_exchange(handle, r, 2, 4))
        return error;
    *status = zeb_be32(r.bytes);
    return 0;
}

int zeb_p10_cancel_exposure(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    cam->tdi_rate = 0;
    zeb_request r = zeb_make_request(0x0007);
    if (int error = zeb_exchange(handle, r, 2, 2))
        return error;
    cam->video_state = 0;
    return 0;
}

namespace {

int exposure_control(zeb_handle handle, uint16_t what)
{
    if (zeb_dev(handle)->fwrev < 0x0120)
        return ZEB_ERR_INVALID;
    zeb_request r = zeb_make_request(0x0015);
    zeb_put_be16(r.bytes + 2, what);
    return zeb_exchange(handle, r, 4, 4);
}

}  // namespace

int zeb_p10_end_exposure(zeb_handle handle) { return exposure_control(handle, 0x0001); }

int zeb_p10_trigger_exposure(zeb_handle handle) { return exposure_control(handle, 0x0002); }

// The camera clears its rows itself.
int zeb_p10_flush_rows(zeb_handle, int32_t rows, int32_t) { return rows < 0 ? ZEB_ERR_INVALID : 0; }
