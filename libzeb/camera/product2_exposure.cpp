// Product-2 cameras: starting, watching and stopping an exposure, and
// flushing rows.  The driver itself flushes the rows above and below the
// image area around the download.
#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product2_camera.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/contract/camera2_protocol.h"
#include "libzeb/core/request_exchange.h"

namespace {

// The widest row the transfer buffer holds.
constexpr int64_t widest_row = ZEB_ROW_BUFFER_SIZE / 2;

uint16_t exposure_flags(const camdata* cam)
{
    uint16_t flags = 0;
    if (cam->frame_type & ZEB_FRAME_TYPE_DARK)
        flags |= ZEB_P2_FLAG_DARK;
    if (cam->ext_trigger)
        flags |= ZEB_P2_FLAG_TRIGGER;
    if (cam->ext_trigger_high)
        flags |= ZEB_P2_FLAG_TRIGGER_HIGH;
    return flags;
}

int send_flags(zeb_handle handle, uint16_t flags)
{
    zeb_request r = zeb_make_request(ZEB_P2_START_EXPOSURE);
    zeb_put_be16(r.bytes + 2, flags);
    return zeb_exchange(handle, r, 4, 0);
}

int32_t at_least_zero(int64_t v) { return zeb_clamp32(v < 0 ? 0 : v); }

int send_flush_bins(zeb_handle handle, const camdata* cam)
{
    zeb_request r = zeb_make_request(ZEB_P2_SET_FLUSH_BINS);
    zeb_put_be16(r.bytes + 2, uint32_t(cam->hflushbin));
    zeb_put_be16(r.bytes + 4, uint32_t(cam->vflushbin));
    return zeb_exchange(handle, r, 6, 0);
}

}  // namespace

int zeb_p2_expose_frame(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    if (int error = zeb_usb_expose_allowed(cam))
        return error;
    const int64_t width = zeb_image_width(cam), height = zeb_image_height(cam);
    // One row must fit the transfer buffer; a wider image would be read
    // past it.  Refused before the camera is told anything.
    if (width > widest_row) {
        zeb_debug(ZEB_LOG_FAIL, "Image row of %lld pixels is wider than %lld.", (long long)width,
                  (long long)widest_row);
        return ZEB_ERR_INVALID;
    }
    int error;
    if ((error = zeb_p2_send_corner(handle, cam->image_area.ul_x, cam->image_area.ul_y)) ||
        (error = zeb_p2_send_bins(handle, cam->hbin, cam->vbin)))
        return error;
    if ((error = send_flush_bins(handle, cam)) ||
        (error = zeb_p2_send_exposure_time(handle, cam->exposure)))
        return error;

    const uint16_t flags = exposure_flags(cam);
    zeb_debug(ZEB_LOG_INFO, "Exposure flags: %04x", unsigned(flags));
    zeb_debug(ZEB_LOG_INFO, "Flushing %d times.", cam->nflushes);
    if (cam->nflushes > 0) {
        const int64_t array_height = int64_t(cam->array_area.lr_y) - cam->array_area.ul_y;
        if ((error = zeb_p2_flush_rows(handle, at_least_zero(array_height), cam->nflushes)))
            return error;
    }
    zeb_debug(ZEB_LOG_INFO, "Starting exposure...");
    if ((error = send_flags(handle, flags)))
        return error;

    cam->row_width = zeb_clamp32(width);
    cam->rows_left = cam->rows_total = zeb_clamp32(height);
    cam->rows_done = 0;
    if (cam->row_width <= 0)
        return -1;  // the exposure has started all the same
    // A batch stays below 64 kB: at most 64 rows, and at least one.
    int64_t batch = 65535 / (2 * int64_t(cam->row_width));
    if (batch > height)
        batch = height;
    if (batch > 64)
        batch = 64;
    cam->batch_rows = batch < 1 ? 1 : int32_t(batch);
    cam->batch_index = cam->batch_rows;
    cam->flush_before = cam->image_area.ul_y < 0 ? 0 : cam->image_area.ul_y;
    cam->flush_after = at_least_zero(int64_t(cam->array_area.lr_y) - int64_t(cam->vbin) * height -
                                     cam->array_area.ul_y - cam->image_area.ul_y);
    return 0;
}

int zeb_p2_exposure_status(zeb_handle handle, int32_t* remaining)
{
    zeb_request r = zeb_make_request(ZEB_P2_EXPOSURE_STATUS);
    if (int error = zeb_exchange(handle, r, 2, 4))
        return error;
    *remaining = int32_t(zeb_be32(r.bytes));
    return 0;
}

// The camera ends the exposure and clears itself with a short one.
int zeb_p2_cancel_exposure(zeb_handle handle)
{
    zeb_camera_data(handle)->tdi_rate = 0;
    zeb_request r = zeb_make_request(ZEB_P2_CANCEL_EXPOSURE);
    int error;
    if ((error = zeb_exchange(handle, r, 4, 0)) || (error = zeb_p2_send_exposure_time(handle, 10)))
        return error;
    return send_flags(handle, 0);
}

int zeb_p2_flush_rows(zeb_handle handle, int32_t rows, int32_t repeat)
{
    if (rows < 0)
        return ZEB_ERR_INVALID;
    if (rows == 0)
        return 0;
    if (int error = send_flush_bins(handle, zeb_camera_data(handle)))
        return error;
    for (int32_t i = 0; i < repeat; ++i) {
        zeb_debug(ZEB_LOG_INFO, "Flushing %d rows.", rows);
        zeb_request r = zeb_make_request(ZEB_P2_FLUSH_ROWS);
        zeb_put_be16(r.bytes + 2, uint32_t(rows));
        if (int error = zeb_exchange(handle, r, 4, 0))
            return error;
    }
    return 0;
}
