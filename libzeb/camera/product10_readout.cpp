// Product-10 cameras: the frame streamed from bulk endpoint 0x82, downloaded
// as far as each row needs, and the rows rebuilt from it.
#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/product10_camera.h"
#include "libzeb/camera/usb_camera.h"
#include "libzeb/contract/camera10_protocol.h"
#include "libzeb/contract/products.h"
#include "libzeb/core/usb_connection.h"

namespace {

int64_t arrived_samples(const camdata* cam) { return (cam->frame_write - cam->frame_buffer) / 2; }

// Downloads until the stream holds `needed` samples, a transfer fails or
// brings nothing, or the frame has ended.
void download(zeb_handle handle, camdata* cam, const zeb_frame_geometry& geometry, int64_t needed)
{
    auto* frame = reinterpret_cast<uint16_t*>(cam->frame_buffer);
    const int64_t capacity = cam->frame_buffer_size / 2;
    // A frame kept as it streams is read straight into its place, and put
    // into host order there: one pass over its bytes fewer.
    const bool in_place = zeb_frame_stored_as_streamed(geometry);
    bool failed = false;
    while (arrived_samples(cam) < needed && !failed && cam->frame_bytes_left != 0) {
        // In 64 bits: the row width of an exposure refused for being too
        // wide may be the largest 32-bit number.
        int64_t wanted;
        if (cam->tdi_rate != 0) {
            wanted = 2 * int64_t(cam->row_width);
            if (wanted % 512 != 0) {
                zeb_debug(ZEB_LOG_WARN, "TDI row download width must be multiple of 512 bytes!");
                return;
            }
        } else {
            wanted = cam->max_bulk_read;
        }
        // The first byte of a sample that the last transfer split goes
        // before what this one brings.
        const int32_t odd = cam->frame_odd_bytes;
        // Never more than the frame has left, nor more than the transfer
        // buffer holds, whatever the row width.
        if (wanted > cam->frame_bytes_left)
            wanted = cam->frame_bytes_left;
        if (wanted > int64_t(ZEB_ROW_BUFFER_SIZE) - odd)
            wanted = int64_t(ZEB_ROW_BUFFER_SIZE) - odd;
        const int32_t chunk = int32_t(wanted);
        if (chunk <= 0)
            return;
        // A frame kept as it streams takes a transfer straight into its
        // place (never beyond the frame's buffer) unless a split sample waits
        // for its second byte; otherwise the transfer goes into the transfer
        // buffer, after that first byte.  Only what a transfer reports it
        // brought is stored, so the bytes beyond it need no zeros.
        uint8_t* base = cam->row_buffer;
        if (in_place && odd == 0 &&
            cam->frame_write + chunk <= cam->frame_buffer + cam->frame_buffer_size)
            base = cam->frame_write;
        else if (odd)
            cam->row_buffer[0] = cam->frame_odd_byte;
        int32_t got = chunk;
        if (zeb_usb_bulkio(handle, ZEB_CAMERA10_IMAGE_ENDPOINT, base + odd, &got) != 0) {
            zeb_debug(ZEB_LOG_FAIL, "Read failed...");
            failed = true;
        }
        // Never more than was asked for, whatever the transport says.
        got = got < 0 ? 0 : got > chunk ? chunk : got;
        if (got < chunk)
            zeb_debug(ZEB_LOG_FAIL, "Transfer did not complete...");
        // A read that brought nothing moved the download no further: asking
        // again at once could go on for ever.  It ends the call as a failed
        // read does; the next grab tries again.
        if (got == 0)
            failed = true;
        // A transfer of three bytes is the camera's end of the frame, no
        // image data.
        if (got == ZEB_P10_END_OF_FRAME_BYTES) {
            cam->frame_bytes_left = 0;
            cam->frame_odd_bytes = 0;
            return;
        }
        cam->frame_bytes_left -= got;
        const int32_t bytes = odd + got;
        const int64_t samples = bytes / 2;
        zeb_frame_store(geometry, frame, capacity, arrived_samples(cam), base, samples);
        cam->frame_write += 2 * samples;
        cam->frame_odd_bytes = bytes % 2;
        if (cam->frame_odd_bytes)
            cam->frame_odd_byte = base[bytes - 1];
    }
}

}  // namespace

zeb_frame_geometry zeb_p10_geometry(const camdata* cam)
{
    return {cam->grab_height, cam->top_flush,   cam->bottom_height, cam->bottom_flush,
            cam->left_width,  cam->left_offset, cam->right_width,   cam->right_offset};
}

void zeb_p10_set_geometry(camdata* cam, const zeb_frame_geometry& g)
{
    cam->grab_height = g.grab_height;
    cam->top_flush = g.top_flush;
    cam->bottom_height = g.bottom_height;
    cam->bottom_flush = g.bottom_flush;
    cam->left_width = g.left_width;
    cam->left_offset = g.left_offset;
    cam->right_width = g.right_width;
    cam->right_offset = g.right_offset;
}

int zeb_p10_start_download(camdata* cam)
{
    const int64_t bytes = 2 * zeb_frame_samples(zeb_p10_geometry(cam));
    cam->frame_write = cam->frame_buffer;
    // 16-bit fields can describe a frame of tens of gigabytes; one that
    // the record cannot count is refused like one that cannot be allocated.
    if (bytes > INT32_MAX) {
        zeb_debug(ZEB_LOG_FAIL, "Frame of %lld bytes is too large.", (long long)bytes);
        cam->frame_bytes_left = 0;
        zeb_mem_release(cam->frame_buffer);
        cam->frame_write = nullptr;
        cam->frame_buffer_size = 0;
        return ZEB_ERR_NO_MEMORY;
    }
    cam->frame_bytes_left = int32_t(bytes);
    cam->frame_odd_bytes = 0;
    // An empty frame gets a buffer too: its rows are zero, not missing.
    if (cam->frame_buffer_size < cam->frame_bytes_left || !cam->frame_buffer) {
        const int32_t size = bytes > 2 ? int32_t(bytes) : 2;
        zeb_mem_release(cam->frame_buffer);
        cam->frame_buffer = static_cast<uint8_t*>(zeb_mem_alloc(size_t(size)));
        cam->frame_buffer_size = cam->frame_buffer ? size : 0;
        cam->frame_write = cam->frame_buffer;
        if (!cam->frame_buffer)
            return ZEB_ERR_NO_MEMORY;
    }
    return 0;
}

int zeb_p10_grab_row(zeb_handle handle, void* row, int32_t width)
{
    camdata* cam = zeb_camera_data(handle);
    if (int error = zeb_usb_row_width(cam, width, &width))
        return error;
    if (!cam->frame_buffer)
        return ZEB_ERR_NO_MEMORY;
    const zeb_frame_geometry geometry = zeb_p10_geometry(cam);
    const zeb_row_source source = zeb_frame_locate_row(geometry, cam->rows_done);
    download(handle, cam, geometry, source.end);

    // Pixels beyond the camera's line are zero.
    auto* pixels = static_cast<uint16_t*>(row);
    int64_t filled = 0;
    const bool arrived = zeb_frame_extract_row(
        geometry, source, reinterpret_cast<const uint16_t*>(cam->frame_buffer),
        cam->frame_buffer_size / 2, arrived_samples(cam), pixels, width);
    if (arrived)
        filled = zeb_frame_line_samples(geometry);
    if (filled < width)
        std::memset(pixels + filled, 0, size_t(width - filled) * 2);
    // A row the download did not reach while the frame was not all there
    // is no row of the image: the caller is told, and the next grab asks
    // for the same row again.  (A frame that arrived whole and still lacks
    // the row's samples describes none: its rows are zeros.)
    if (!arrived && arrived_samples(cam) < zeb_frame_samples(geometry)) {
        zeb_debug(ZEB_LOG_FAIL, "Row %d of the frame did not arrive.", cam->rows_done);
        return ZEB_ERR_IO;
    }
    cam->rows_done += 1;
    return 0;
}
