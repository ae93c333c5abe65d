// Product-10 cameras: the frame streamed from bulk endpoint 0x82, downloaded
// as far as each row needs, and the rows rebuilt from it.
//
// The frame is not kept whole.  The transfer buffer is a window on the
// stream, and each line goes from it to where its row is kept
// (frame_layout.h): the top section's rows arrive in the order rows are
// handed over, so the row being grabbed goes straight into the caller's row
// (or, for a row narrower than the line, into a line kept for it) and the
// others are not kept; the bottom section's rows arrive in reverse and are
// kept until handed over; and the first line time's top row is kept for the
// rows outside the image.  A frame through one section is held in two
// lines, one through two sections in half of it, and its top half costs
// one pass over its bytes beyond the transfer itself.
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
        t.ended = true;
        return t;
    }
    cam->frame_bytes_left -= t.got;
    return t;
}

// Where the rows of the frame being downloaded are kept, in the frame
// buffer: the first line time's top row, then the row being grabbed (unless
// it goes straight into the caller's row), then the bottom section.  Never
// beyond the buffer, whatever geometry the record holds.
struct Kept {
    uint16_t* buffer;
    int64_t capacity;  // samples
    int64_t s, top_rows, bottom_rows;
    int64_t first_top;            // 0, or -1 when the first line time holds no top row
    int64_t line = -1;            // the top row being grabbed, or -1
    uint16_t* callers = nullptr;  // the caller's row, when the line goes straight there

    Kept(const camdata* cam, const zeb_frame_geometry& geometry)
        : buffer(reinterpret_cast<uint16_t*>(cam->frame_buffer)),
          capacity(cam->frame_buffer_size / 2), s(zeb_frame_line_samples(geometry)),
          top_rows(zeb_frame_top_rows(geometry)), bottom_rows(zeb_frame_bottom_rows(geometry)),
          first_top(zeb_frame_first_top_row(geometry))
    {
    }
    // The place of the line being grabbed when it does not go straight.
    uint16_t* line_place() const { return 2 * s <= capacity ? buffer + s : nullptr; }
    static uint16_t* row(void* context, int64_t r)
    {
        const auto* k = static_cast<const Kept*>(context);
        int64_t at = -1;
        if (r >= k->top_rows) {
            if (r - k->top_rows < k->bottom_rows)
                at = (2 + r - k->top_rows) * k->s;
        } else if (r >= 0 && r == k->first_top) {
            at = 0;
        } else if (r >= 0 && r == k->line) {
            if (k->callers)
                return k->callers;
            at = k->s;
        }
        return at >= 0 && at + k->s <= k->capacity ? k->buffer + at : nullptr;
    }
    zeb_row_keeper keeper() { return {row, this}; }
};

// Stores what the window holds, and downloads into it, until the stream
// holds `needed` samples, a transfer fails or brings nothing, or the frame
// has ended.
void download(zeb_handle handle, camdata* cam, const zeb_frame_geometry& geometry,
              const zeb_row_keeper& keeper, int64_t needed)
{
    bool failed = false;
    while (cam->frame_arrived < needed) {
        const int32_t waiting = cam->window_end - cam->window_at;
        if (waiting >= 2) {
            const int64_t n = smaller(waiting / 2, needed - cam->frame_arrived);
            zeb_frame_store_rows(geometry, keeper, cam->frame_arrived,
                                 cam->row_buffer + cam->window_at, n);
            cam->window_at += int32_t(2 * n);
            cam->frame_arrived += n;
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
    // Two lines and the bottom section (see Kept).  An empty frame gets a
    // buffer too: its rows are zero, not missing.
    int64_t kept = 2 * (2 + zeb_frame_bottom_rows(geometry)) * zeb_frame_line_samples(geometry);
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
    const int64_t frame_samples = zeb_frame_samples(geometry);
    const zeb_row_source source = zeb_frame_locate_row(geometry, cam->rows_done);
    Kept kept(cam, geometry);
    auto* pixels = static_cast<uint16_t*>(row);
    // A row of the top section is received now, in the order rows are
    // handed over.  Unless it is the one kept for the rows outside the
    // image, it goes straight into a row that holds all of it.
    const bool top = cam->rows_done >= 0 && cam->rows_done < kept.top_rows;
    if (top)
        kept.line = cam->rows_done;
    uint16_t* const line = kept.line_place();
    const bool straight = top && kept.line != kept.first_top && width >= kept.s &&
                          source.end <= frame_samples && line;
    if (straight) {
        // With two outputs the samples of a line begun lie at both of its
        // ends: the whole line is carried over, into the row and back.
        auto begun = [&] {
            return cam->frame_arrived > source.start && cam->frame_arrived < source.end;
        };
        if (begun())
            std::memcpy(pixels, line, size_t(kept.s) * 2);
        kept.callers = pixels;
        download(handle, cam, geometry, kept.keeper(), source.end);
        kept.callers = nullptr;
        if (begun())
            std::memcpy(line, pixels, size_t(kept.s) * 2);
    } else {
        download(handle, cam, geometry, kept.keeper(), source.end);
    }

    // Pixels beyond the camera's line are zero.
    bool arrived;
    if (straight) {
        arrived = cam->frame_arrived >= source.end;
    } else {
        arrived = zeb_frame_extract_kept_row(geometry, source, kept.keeper(), cam->frame_arrived,
                                             pixels, width);
    }
    const int64_t filled = arrived ? kept.s : 0;
    if (filled < width)
        std::memset(pixels + filled, 0, size_t(width - filled) * 2);
    // A row the download did not reach while the frame was not all there
    // is no row of the image: the caller is told, and the next grab asks
    // for the same row again.  (A frame that arrived whole and still lacks
    // the row's samples describes none: its rows are zeros.)
    if (!arrived && cam->frame_arrived < frame_samples) {
        zeb_debug(ZEB_LOG_FAIL, "Row %d of the frame did not arrive.", cam->rows_done);
        return ZEB_ERR_IO;
    }
    cam->rows_done += 1;
    return 0;
}
