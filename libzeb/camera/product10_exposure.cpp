// Product-10 cameras: starting, watching and stopping an exposure.
#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product10_camera.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/contract/camera10_protocol.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"

namespace {

// Byte 16 of the exposure request.
uint8_t exposure_flags(const camdata* cam)
{
    // The two trigger flags exclude each other: ext_trigger_high chooses which one an external
    // trigger sets.
    uint8_t flags = 0;
    if (cam->frame_type & ZEB_FRAME_TYPE_DARK)
        flags |= ZEB_P10_FLAG_DARK;
    if (cam->ext_trigger && !cam->ext_trigger_high)
        flags |= ZEB_P10_FLAG_TRIGGER_LOW;
    if (cam->ext_trigger && cam->ext_trigger_high)
        flags |= ZEB_P10_FLAG_TRIGGER_HIGH;
    if (cam->frame_type & ZEB_FRAME_TYPE_FLOOD)
        flags |= ZEB_P10_FLAG_FLOOD;
    // Only video_state 1 asks for video. zeb_p10_expose_frame moves the state to 2 once the flag
    // is set, so the next exposure no longer carries the flag unless the state is reset to 1.
    if (cam->video_state == 1 && (cam->capabilities & SUPPORTS_VIDEO))
        flags |= ZEB_P10_FLAG_VIDEO;
    if (cam->ext_control)
        flags |= ZEB_P10_FLAG_EXTERNAL_CONTROL;
    return flags;
}

// Firmware that reports no geometry: the frame is then the image's rows one
// after the other, each read left to right.
zeb_frame_geometry plain_frame(const camdata* cam)
{
    // In the field order that zeb_p10_geometry builds, this gives a grab height of rows_left with
    // no bottom rows and a left width of row_width with no right width.
    return {cam->rows_left, 0, 0, cam->rows_left, cam->row_width, 0, 0, cam->row_width};
}

zeb_frame_geometry reported_frame(const uint8_t* reply)
{
    zeb_frame_geometry g = {};
    // Each geometry field is read little-endian from its table offset, unlike the big-endian
    // fields of the request.
    for (const zeb_p10_geometry_field& f : zeb_p10_geometry_reply)
        g.*f.field = zeb_le16(reply + f.at);
    return g;
}

}  // namespace

int zeb_p10_expose_frame(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    if (int error = zeb_usb_expose_allowed(cam))
        return error;
    const int64_t height = zeb_image_height(cam);
    int64_t width = zeb_image_width(cam);
    // This rounds the width up to the next multiple of 256 for TDI, e.g. 1000 becomes 1024. The
    // 2048-byte row is then a multiple of 512, which transfer_size demands of TDI rows.
    if (cam->tdi_rate != 0 && width % 256 != 0 && width > 0)
        width = (width / 256 + 1) * 256;
    // The record takes these counts before the range check, so a refused exposure still leaves
    // them set.
    cam->rows_left = zeb_clamp32(height);
    cam->row_width = zeb_clamp32(width);
    cam->rows_done = 0;
    // Width and height travel in 16 bits: an image they cannot describe is
    // refused rather than sent cut.
    if (width <= 0 || width > 0xFFFF || height < 0 || height > 0xFFFF)
        return ZEB_ERR_INVALID;

    // Firmware at the geometry revision or later sends a 64-byte request and reads a 64-byte
    // geometry reply. Earlier firmware sends 32 bytes and reads nothing.
    const bool reports_geometry = zeb_dev(handle)->fwrev >= ZEB_P10_GEOMETRY_FWREV;
    zeb_request r = zeb_make_request(ZEB_P10_EXPOSE);
    zeb_put_be16(r.bytes + ZEB_P10_EXPOSE_COLUMNS, uint32_t(cam->row_width));
    zeb_put_be16(r.bytes + ZEB_P10_EXPOSE_LEFT, uint32_t(cam->image_area.ul_x));
    zeb_put_be16(r.bytes + ZEB_P10_EXPOSE_ROWS, uint32_t(cam->rows_left));
    zeb_put_be16(r.bytes + ZEB_P10_EXPOSE_TOP, uint32_t(cam->image_area.ul_y));
    r.bytes[ZEB_P10_EXPOSE_HBIN] = uint8_t(cam->hbin);
    r.bytes[ZEB_P10_EXPOSE_VBIN] = uint8_t(cam->vbin);
    zeb_put_be32(r.bytes + ZEB_P10_EXPOSE_TIME, uint32_t(cam->exposure));
    r.bytes[ZEB_P10_EXPOSE_FLAGS] = exposure_flags(cam);
    if (r.bytes[ZEB_P10_EXPOSE_FLAGS] & ZEB_P10_FLAG_VIDEO)
        cam->video_state = 2;
    if (int error = zeb_exchange(handle, r, reports_geometry ? 64 : 32, reports_geometry ? 64 : 0))
        return error;

    // The geometry is stored first because zeb_p10_start_download sizes the frame buffer from the
    // record. Its error becomes this call's result even though the camera has already taken the
    // request.
    zeb_p10_set_geometry(cam, reports_geometry ? reported_frame(r.bytes) : plain_frame(cam));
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
    zeb_request r = zeb_make_request(ZEB_P10_EXPOSURE_STATUS);
    // The 4-byte reply is read big-endian and kept signed.
    if (int error = zeb_exchange(handle, r, 2, 4))
        return error;
    *remaining = int32_t(zeb_be32(r.bytes));
    return 0;
}

int zeb_p10_device_status(zeb_handle handle, uint32_t* status)
{
    // Firmware 0x0100 is not asked: it reports unknown status and success.
    if (zeb_dev(handle)->fwrev == 0x0100) {
        *status = ZEB_CAMERA_STATUS_UNKNOWN;
        return 0;
    }
    zeb_request r = zeb_make_request(ZEB_P10_DEVICE_STATUS);
    if (int error = zeb_exchange(handle, r, 2, 4))
        return error;
    *status = zeb_be32(r.bytes);
    return 0;
}

int zeb_p10_cancel_exposure(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    // TDI is cleared even if the cancel request fails, but video_state is reset only after the
    // camera answers.
    cam->tdi_rate = 0;
    zeb_request r = zeb_make_request(ZEB_P10_CANCEL_EXPOSURE);
    if (int error = zeb_exchange(handle, r, 2, 2))
        return error;
    cam->video_state = 0;
    return 0;
}

namespace {

int exposure_control(zeb_handle handle, uint16_t what)
{
    // Firmware before 0x0120 is refused as invalid, not as unsupported. Both zeb_p10_end_exposure
    // and zeb_p10_trigger_exposure go through this check.
    if (zeb_dev(handle)->fwrev < 0x0120)
        return ZEB_ERR_INVALID;
    zeb_request r = zeb_make_request(ZEB_P10_EXPOSURE_CONTROL);
    zeb_put_be16(r.bytes + 2, what);
    return zeb_exchange(handle, r, 4, 4);
}

}  // namespace

int zeb_p10_end_exposure(zeb_handle handle)
{
    return exposure_control(handle, ZEB_P10_END_EXPOSURE);
}

int zeb_p10_trigger_exposure(zeb_handle handle)
{
    return exposure_control(handle, ZEB_P10_TRIGGER_EXPOSURE);
}

// The camera clears its rows itself.
int zeb_p10_flush_rows(zeb_handle, int32_t rows, int32_t) { return rows < 0 ? ZEB_ERR_INVALID : 0; }
