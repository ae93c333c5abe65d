// Product-2 cameras: rows fetched in batches (ZEB_P2_READ_ROWS), after the
// rows above the image are flushed and before the rows below it are.
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product2_camera.h"
#include "libzeb/camera/sample_kernels.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/contract/camera2_protocol.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"

namespace {

int fetch_batch(zeb_handle handle, camdata* cam)
{
    // In 64 bits: an area whose bottom lies above its top leaves a count of
    // rows as low as the smallest 32-bit number.
    const int64_t rows_to_deliver = int64_t(cam->rows_total) - cam->rows_done;
    if (cam->batch_rows > rows_to_deliver)
        cam->batch_rows = rows_to_deliver < 1 ? 1 : int32_t(rows_to_deliver);
    const int64_t bytes = int64_t(cam->row_width) * cam->batch_rows * 2;
    // Only a batch the transfer buffer holds is asked for (a row state
    // left by an exposure that did not start its rows has none).
    if (cam->row_width <= 0 || bytes > int64_t(ZEB_ROW_BUFFER_SIZE))
        return ZEB_ERR_INVALID;
    zeb_debug(ZEB_LOG_INFO, "Grabbing %d rows of width %d.", cam->batch_rows, cam->row_width);
    uint8_t* buffer = cam->row_buffer;
    std::memset(buffer, 0, 6);
    zeb_put_be16(buffer, ZEB_P2_READ_ROWS);
    zeb_put_be16(buffer + 2, uint32_t(cam->row_width));
    zeb_put_be16(buffer + 4, uint32_t(cam->batch_rows));
    int32_t got = 0;
    if (int error = zeb_exchange_in(handle, buffer, 6, int32_t(bytes), &got))
        return error;
    // A batch that came short would hand out rows of zeros (or of the
    // offset) as image data: the rows are lost, and the grab says so.
    if (got < bytes) {
        zeb_debug(ZEB_LOG_FAIL, "Only %d of %lld bytes of rows arrived.", got, (long long)bytes);
        cam->batch_index = cam->batch_rows;
        return ZEB_ERR_IO;
    }
    // The batch stays as it came: each row is turned into host order on its
    // way into the caller's row.
    cam->batch_index = 0;
    return 0;
}

}  // namespace

int zeb_p2_grab_row(zeb_handle handle, void* row, int32_t width)
{
    camdata* cam = zeb_camera_data(handle);
    int error = zeb_usb_row_width(cam, width, &width);
    if (error)
        return error;
    if (cam->flush_before > 0) {
        zeb_debug(ZEB_LOG_INFO, "Flushing %d rows before image download.", cam->flush_before);
        if ((error = zeb_p2_flush_rows(handle, cam->flush_before, 1)))
            return error;
        cam->flush_before = 0;
    }
    if (cam->batch_index >= cam->batch_rows && (error = fetch_batch(handle, cam)))
        return error;

    // The batch's rows are row_width pixels each: a wider request (an area
    // set since the exposure) gets zeros after them.  Cameras of hardware
    // 0x01xx send each value offset by half the range.
    int32_t copied = width < cam->row_width ? width : cam->row_width;
    copied = copied < 0 ? 0 : copied;
    auto* pixels = static_cast<uint16_t*>(row);
    zeb_kernels().host_order(cam->row_buffer + int64_t(cam->batch_index) * cam->row_width * 2,
                             pixels, copied, zeb_p2_sample_offset(zeb_dev(handle)->hwrev));
    if (width > copied)
        std::memset(pixels + copied, 0, size_t(width - copied) * 2);
    cam->batch_index += 1;
    cam->rows_done += 1;

    if (cam->rows_left > 0 && --cam->rows_left == 0) {
        if (cam->flush_after > 0) {
            zeb_debug(ZEB_LOG_INFO, "Flushing %d rows after image download.", cam->flush_after);
            if ((error = zeb_p2_flush_rows(handle, cam->flush_after, 1)))
                return error;
        }
        cam->flush_after = 0;
        cam->batch_rows = 1;
    }
    return 0;
}
