// Parallel-port cameras: a row and its end word, in 16 or 8 bits, with the
// bias its overscan shows taken off.
#include <cmath>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/parport_camera.h"
#include "libzeb/contract/parport_camera_protocol.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"

namespace {

// Samples at the end of each row that the bias is averaged over (at hbin 1).
constexpr int32_t bias_samples = 64;

// The row's converted 16-bit samples, 0 for those that did not arrive.
struct Samples {
    const uint8_t* data;
    int32_t arrived;
    uint16_t offset;  // hardware revision 1 sends them offset by half the range
    uint16_t operator[](int32_t i) const
    {
        return i < arrived ? uint16_t(zeb_be16(data + 2 * i) + offset) : 0;
    }
};

// Subtracts the bias the overscan samples show from the pixels that
// arrived, keeping bias_level as the pedestal.  The sums run over every row
// of the frame, so the estimate sharpens row by row.
void correct_bias(camdata* cam, const Samples& samples, int32_t n, uint16_t* pixels,
                  int32_t delivered)
{
    const int32_t k = bias_samples / cam->hbin < n ? bias_samples / cam->hbin : n;
    // Samples that never came tell nothing of the bias.
    for (int32_t i = n - k; i < n && i < samples.arrived; ++i) {
        cam->overscan_sum += samples[i];
        cam->overscan_count += 1;
    }
    if (cam->overscan_count == 0)
        return;
    const double average = cam->overscan_sum / cam->overscan_count;
    const auto correction = uint16_t(int32_t(std::trunc(average - cam->bias_level)));
    for (int32_t i = 0; i < delivered && i < samples.arrived; ++i)
        pixels[i] = uint16_t(pixels[i] - correction);
    zeb_debug(ZEB_LOG_INFO, "Overscan bias average: %g (%d)", average, int(correction));
}

// The row's samples into the caller's pixels (at most n of them): 16 bits
// each, or one byte each in 8-bit mode.  Samples that did not arrive are
// delivered as 0.
void deliver_row(zeb_handle handle, camdata* cam, const uint8_t* data, int32_t n, int32_t arrived,
                 void* row, int32_t width)
{
    const int32_t delivered = width > n ? n : width;
    if (cam->bit_depth == ZEB_BIT_DEPTH_8) {
        auto* pixels = static_cast<uint8_t*>(row);
        for (int32_t i = 0; i < delivered; ++i)
            pixels[i] = i < arrived ? uint8_t(data[i] + 128) : 0;
        return;
    }
    const Samples samples = {data, arrived, uint16_t(zeb_dev(handle)->hwrev == 1 ? 0x8000 : 0)};
    auto* pixels = static_cast<uint16_t*>(row);
    for (int32_t i = 0; i < delivered; ++i)
        pixels[i] = samples[i];
    if (cam->bias_correction)
        correct_bias(cam, samples, n, pixels, delivered);
}

}  // namespace

int zeb_par_grab_row(zeb_handle handle, void* row, int32_t width)
{
    camdata* cam = zeb_camera_data(handle);
    // From the image's first column to the end of the overscan, binned.
    const int32_t n = (cam->array_area.lr_x - cam->image_area.ul_x - cam->array_area.ul_x +
                       zeb_par_overscan_columns) /
                      cam->hbin;
    // The grab request carries the row's length in 12 bits: a longer row
    // would be asked for short and read as mostly nothing.
    if (n > ZEB_PAR_PARAMETER_MASK) {
        zeb_debug(ZEB_LOG_FAIL, "Image row of %lld pixels is wider than %lld.", (long long)n,
                  (long long)ZEB_PAR_PARAMETER_MASK);
        return ZEB_ERR_INVALID;
    }
    if (cam->flush_before > 0) {
        if (int error = zeb_par_flush_rows(handle, cam->flush_before, 1))
            return error;
        cam->flush_before = 0;
    }
    zeb_par_set_transfer_timeouts(handle,
                                  zeb_par_microseconds(cam->array_area.lr_x * 0.000025 + 0.001));

    // The row's memory before the request: once asked, the camera sends the
    // row whatever happens, and a row nobody reads blocks the port.
    const bool sixteen = cam->bit_depth == ZEB_BIT_DEPTH_16;
    const int32_t asked = sixteen ? 2 * n : n;
    auto* data = static_cast<uint8_t*>(zeb_mem_calloc(1, size_t(asked > 0 ? asked : 1)));
    if (!data) {
        zeb_debug(ZEB_LOG_FAIL, "Failed memory allocation during row grab.");
        return ZEB_ERR_NO_MEMORY;
    }
    const uint16_t grab_word = uint16_t(ZEB_PAR_GRAB_ROW + (n & ZEB_PAR_PARAMETER_MASK));
    zeb_request r = zeb_make_request(grab_word);
    if (int error = zeb_exchange(handle, r, 2, 0)) {
        zeb_mem_free(data);
        return error;
    }
    int32_t write_count = 0, received = asked;
    if (zeb_dev(handle)->zeb_io(handle, data, &write_count, &received) != 0)
        zeb_debug(ZEB_LOG_WARN, "Couldn't grab entire row (%s), got %d of %d bytes.",
                  sixteen ? "16-bit" : "8-bit", received, asked);
    received = received < 0 ? 0 : received > asked ? asked : received;
    deliver_row(handle, cam, data, n, sixteen ? received / 2 : received, row, width);
    zeb_mem_free(data);

    // The camera ends the row with the grab word.
    r = zeb_make_request(0);
    if (int error = zeb_exchange(handle, r, 0, 2))
        return error;
    const uint16_t echo = zeb_be16(r.bytes);
    if (echo != grab_word) {
        zeb_debug(ZEB_LOG_WARN, "Width: %d, requested %d.", width, 2 * n);
        zeb_debug(ZEB_LOG_WARN, "Got 0x%04x instead of 0x%04x.", unsigned(echo),
                  unsigned(grab_word));
        zeb_debug(ZEB_LOG_WARN, "Didn't get command echo at end of row.");
    }

    if (cam->rows_left > 0 && --cam->rows_left == 0) {
        if (int error = zeb_par_flush_rows(handle, cam->flush_after, 1))
            return error;
        cam->flush_after = 0;
        cam->batch_rows = 1;
    }
    zeb_par_set_transfer_timeouts(handle, ZEB_PARPORT_TIMEOUT);
    return 0;
}
