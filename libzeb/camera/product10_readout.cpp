// Product-10 cameras: the frame streamed from bulk endpoint 0x82, downloaded
// as far as each row needs, and the rows rebuilt from it.
//
// A frame whose rows arrive in order is not kept whole: the transfer buffer
// is a window on the stream, and each line is rebuilt from it where it is
// kept until its row is handed over, or, when its samples lie in the row as
// they stream, straight into the caller's row.  Only the first line stays
// (rows outside the image read it).  Such a frame is held in two lines of
// memory and costs one pass over its bytes beyond the transfer itself.
// Other frames are stored whole, each row rebuilt in its place as the
// stream arrives (frame_layout.h).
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

int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }

// How many bytes the next transfer asks for: what one read brings (a TDI
// row exactly), never more than the frame has left nor than `room`.  0 when
// nothing is to be asked.
int32_t transfer_size(const camdata* cam, int64_t room)
{
    // In 64 bits: the row width of an exposure refused for being too wide
    // may be the largest 32-bit number.
    int64_t wanted;
    if (cam->tdi_rate != 0) {
        wanted = 2 * int64_t(cam->row_width);
        if (wanted % 512 != 0) {
            zeb_debug(ZEB_LOG_WARN, "TDI row download width must be multiple of 512 bytes!");
            return 0;
        }
    } else {
        wanted = cam->max_bulk_read;
    }
    wanted = smaller(smaller(wanted, cam->frame_bytes_left), room);
    return wanted > 0 ? int32_t(wanted) : 0;
}

struct Transferred {
    int32_t got;  // bytes brought, to be stored even when the read failed
    bool failed;  // the download ends here; the next grab tries again
    bool ended;   // the camera's end of the frame: no image data
};

// One transfer of `chunk` bytes into `into`.
Transferred transfer(zeb_handle handle, camdata* cam, uint8_t* into, int32_t chunk)
{
    Transferred t{chunk, false, false};
    if (zeb_usb_bulkio(handle, ZEB_CAMERA10_IMAGE_ENDPOINT, into, &t.got) != 0) {
        zeb_debug(ZEB_LOG_FAIL, "Read failed...");
        t.failed = true;
    }
    // Never more than was asked for, whatever the transport says.
    t.got = t.got < 0 ? 0 : t.got > chunk ? chunk : t.got;
    if (t.got < chunk)
        zeb_debug(ZEB_LOG_FAIL, "Transfer did not complete...");
    // A read that brought nothing moved the download no further: asking
    // again at once could go on for ever.  It ends the call as a failed read
    // does; the next grab tries again.
    if (t.got == 0)
        t.failed = true;
    // A transfer of three bytes is the camera's end of the frame.
    if (t.got == ZEB_P10_END_OF_FRAME_BYTES) {
        cam->frame_bytes_left = 0;
        cam->frame_odd_bytes = 0;
        t.ended = true;
        return t;
    }
    cam->frame_bytes_left -= t.got;
    return t;
}

// The whole frame: downloads until the stream holds `needed` samples, a
// transfer fails or brings nothing, or the frame has ended.
void download_frame(zeb_handle handle, camdata* cam, const zeb_frame_geometry& geometry,
                    int64_t needed)
{
    auto* frame = reinterpret_cast<uint16_t*>(cam->frame_buffer);
    const int64_t capacity = cam->frame_buffer_size / 2;
    bool failed = false;
    while (cam->frame_arrived < needed && !failed && cam->frame_bytes_left != 0) {
        // The first byte of a sample that the last transfer split goes
        // before what this one brings.
        const int32_t odd = cam->frame_odd_bytes;
        const int32_t chunk = transfer_size(cam, int64_t(ZEB_ROW_BUFFER_SIZE) - odd);
        if (chunk == 0)
            return;
        if (odd)
            cam->row_buffer[0] = cam->frame_odd_byte;
        const Transferred t = transfer(handle, cam, cam->row_buffer + odd, chunk);
        if (t.ended)
            return;
        failed = t.failed;
        const int32_t bytes = odd + t.got;
        const int64_t samples = bytes / 2;
        zeb_frame_store(geometry, frame, capacity, cam->frame_arrived, cam->row_buffer, samples);
        cam->frame_arrived += samples;
        cam->frame_odd_bytes = bytes % 2;
        if (cam->frame_odd_bytes)
            cam->frame_odd_byte = cam->row_buffer[bytes - 1];
    }
}

// Rows in order: stores what the window holds, and downloads into it, until
// the stream holds `needed` samples, a transfer fails or brings nothing, or
// the frame has ended.  Line 0 goes into the first line's place, line `line`
// into `target`; the lines between, which the caller skipped, are dropped.
// Rows are grabbed in order, so nothing beyond the end of `line` is ever
// needed before `line` is handed over.
void stream_window(zeb_handle handle, camdata* cam, const zeb_frame_geometry& geometry,
                   int64_t line, int64_t needed, uint16_t* target)
{
    const int64_t s = zeb_frame_line_samples(geometry);
    auto* first = reinterpret_cast<uint16_t*>(cam->frame_buffer);
    bool failed = false;
    while (cam->frame_arrived < needed) {
        const int32_t waiting = cam->window_end - cam->window_at;
        if (waiting >= 2) {
            const uint8_t* bytes = cam->row_buffer + cam->window_at;
            const int64_t from = cam->frame_arrived;
            const int64_t last = from + smaller(waiting / 2, needed - from);
            for (int64_t i = from; i < last;) {
                const int64_t t = i / s;
                const int64_t stop = smaller(last, (t + 1) * s);
                if (uint16_t* row = t == 0 ? first : t == line ? target : nullptr)
                    zeb_frame_store_line(geometry, row, i - t * s, bytes + 2 * (i - from),
                                         stop - i);
                i = stop;
            }
            cam->window_at += int32_t(2 * (last - from));
            cam->frame_arrived = last;
            continue;
        }
        if (failed || cam->frame_bytes_left == 0)
            return;
        // A byte left over is the first of a sample the last transfer split:
        // it goes before what the next one brings.
        if (waiting == 1)
            cam->row_buffer[0] = cam->row_buffer[cam->window_at];
        cam->window_at = 0;
        cam->window_end = waiting;
        const int32_t chunk = transfer_size(cam, int64_t(ZEB_ROW_BUFFER_SIZE) - waiting);
        if (chunk == 0)
            return;
        const Transferred t = transfer(handle, cam, cam->row_buffer + waiting, chunk);
        if (t.ended) {
            cam->window_end = 0;
            return;
        }
        failed = t.failed;
        cam->window_end = waiting + t.got;
    }
}

// The same, line `line` kept in the second line's place, or, with `out`
// (the caller's row, which holds the whole line), put straight there.  A
// line that does not arrive whole waits in its place for the next grab,
// whatever row that one hands in.
void download_window(zeb_handle handle, camdata* cam, const zeb_frame_geometry& geometry,
                     int64_t line, int64_t needed, uint16_t* out)
{
    const int64_t s = zeb_frame_line_samples(geometry);
    if (s == 0)
        return;
    uint16_t* kept = reinterpret_cast<uint16_t*>(cam->frame_buffer) + s;
    if (!out) {
        stream_window(handle, cam, geometry, line, needed, kept);
        return;
    }
    // With two outputs the samples of a line that has begun lie at both
    // ends of it: the whole line is carried over.
    auto begun = [&] {
        const int64_t have = cam->frame_arrived - line * s;
        return have > 0 && have < s;
    };
    if (begun())
        std::memcpy(out, kept, size_t(s) * 2);
    stream_window(handle, cam, geometry, line, needed, out);
    if (begun())
        std::memcpy(kept, out, size_t(s) * 2);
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
    const zeb_frame_geometry geometry = zeb_p10_geometry(cam);
    const int64_t bytes = 2 * zeb_frame_samples(geometry);
    cam->frame_arrived = 0;
    cam->frame_odd_bytes = 0;
    cam->window_at = cam->window_end = 0;
    // 16-bit fields can describe a frame of tens of gigabytes; one that
    // the record cannot count is refused like one that cannot be allocated.
    if (bytes > INT32_MAX) {
        zeb_debug(ZEB_LOG_FAIL, "Frame of %lld bytes is too large.", (long long)bytes);
        cam->frame_bytes_left = 0;
        zeb_mem_release(cam->frame_buffer);
        cam->frame_buffer_size = 0;
        return ZEB_ERR_NO_MEMORY;
    }
    cam->frame_bytes_left = int32_t(bytes);
    // What is kept of the frame: two lines, or all of it.  An empty frame
    // gets a buffer too: its rows are zero, not missing.
    int64_t kept = bytes;
    if (zeb_frame_in_row_order(geometry))
        kept = 2 * 2 * zeb_frame_line_samples(geometry);
    if (kept < 2)
        kept = 2;
    if (cam->frame_buffer_size < kept || !cam->frame_buffer) {
        zeb_mem_release(cam->frame_buffer);
        cam->frame_buffer = static_cast<uint8_t*>(zeb_mem_alloc(size_t(kept)));
        cam->frame_buffer_size = cam->frame_buffer ? int32_t(kept) : 0;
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
    const bool in_order = zeb_frame_in_row_order(geometry);
    const int64_t s = zeb_frame_line_samples(geometry);
    const int64_t line = s ? source.first / s : 0;
    auto* pixels = static_cast<uint16_t*>(row);
    // A line of the image (not the first, which is kept) goes straight into
    // a row that holds all of it.
    const bool straight =
        in_order && line > 0 && width >= s && source.end <= zeb_frame_samples(geometry);
    if (in_order)
        download_window(handle, cam, geometry, line, source.end, straight ? pixels : nullptr);
    else
        download_frame(handle, cam, geometry, source.end);

    // Pixels beyond the camera's line are zero.
    int64_t filled = 0;
    bool arrived;
    if (in_order) {
        // The row's line is where download_window keeps it: line 0 first.
        arrived = cam->frame_arrived >= source.end && source.end <= zeb_frame_samples(geometry);
        if (arrived && width > 0 && s > 0 && !straight) {
            const auto* kept = reinterpret_cast<const uint16_t*>(cam->frame_buffer);
            std::memcpy(pixels, source.first == 0 ? kept : kept + s, size_t(smaller(width, s)) * 2);
        }
    } else {
        arrived = zeb_frame_extract_row(
            geometry, source, reinterpret_cast<const uint16_t*>(cam->frame_buffer),
            cam->frame_buffer_size / 2, cam->frame_arrived, pixels, width);
    }
    if (arrived)
        filled = s;
    if (filled < width)
        std::memset(pixels + filled, 0, size_t(width - filled) * 2);
    // A row the download did not reach while the frame was not all there
    // is no row of the image: the caller is told, and the next grab asks
    // for the same row again.  (A frame that arrived whole and still lacks
    // the row's samples describes none: its rows are zeros.)
    if (!arrived && cam->frame_arrived < zeb_frame_samples(geometry)) {
        zeb_debug(ZEB_LOG_FAIL, "Row %d of the frame did not arrive.", cam->rows_done);
        return ZEB_ERR_IO;
    }
    cam->rows_done += 1;
    return 0;
}
