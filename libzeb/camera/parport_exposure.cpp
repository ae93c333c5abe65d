// Parallel-port cameras: flushing rows, starting an exposure with the
// settings words it needs, and its status.
#include <cstdio>

#include "libzeb/base/debug_log.h"
#include "libzeb/camera/camera_record.h"
#include "libzeb/camera/parport_camera.h"
#include "libzeb/contract/parport_camera_protocol.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/request_exchange.h"

int zeb_par_flush_rows(zeb_handle handle, int32_t rows, int32_t repeat)
{
    // The request carries the count in 12 bits: a larger one is refused
    // rather than sent cut (the camera would clear the count modulo 4096,
    // while the time-out, made for all of them, let a camera that stopped
    // answering hold the call for hours).
    if (rows < 0 || rows > ZEB_PAR_PARAMETER_MASK)
        return ZEB_ERR_INVALID;
    if (rows == 0)
        return 0;
    camdata* cam = zeb_camera_data(handle);
    // Flushing clocks each row out in bins of hflushbin / 2 columns.
    const int32_t h = cam->hflushbin / 2 > 0 ? cam->hflushbin / 2 : 1;
    zeb_par_set_transfer_timeouts(
        handle, zeb_par_microseconds(((0.000025 / h) * cam->array_area.lr_x + 0.001) * rows));
    for (int32_t i = 0; i < repeat; ++i) {
        // The reply comes once the rows are cleared.
        zeb_request r =
            zeb_make_request(uint16_t(ZEB_PAR_FLUSH_ROWS + (rows & ZEB_PAR_PARAMETER_MASK)));
        int32_t write_count = 2, read_count = 2;
        const int error = zeb_dev(handle)->zeb_io(handle, r.bytes, &write_count, &read_count);
        if (error) {
            zeb_par_set_transfer_timeouts(handle, ZEB_PARPORT_TIMEOUT);
            return error;
        }
    }
    return 0;
}

int zeb_par_expose_frame(zeb_handle handle)
{
    camdata* cam = zeb_camera_data(handle);
    const int32_t row_width =
        cam->array_area.lr_x - cam->array_area.ul_x + zeb_par_overscan_columns;
    const bool sixteen = cam->bit_depth == ZEB_BIT_DEPTH_16;
    const uint16_t mode =
        uint16_t(ZEB_PAR_MODE | (sixteen ? ZEB_PAR_MODE_16_BIT : ZEB_PAR_MODE_8_BIT) |
                 (cam->ext_trigger ? ZEB_PAR_MODE_TRIGGER : 0));
    // A light frame shorter than one tick would send 0xA800, which the
    // camera takes for the status query: it gets the shortest exposure
    // instead.
    const bool light = (cam->frame_type & ZEB_FRAME_TYPE_DARK) == 0;
    int32_t ticks = cam->exp_ticks & ZEB_PAR_MAX_TICKS;
    if (light && ticks == 0)
        ticks = 1;
    char width_message[48];
    std::snprintf(width_message, sizeof width_message, "Setting X Row Width to %d.", row_width);
    const struct {
        const char* message;
        uint16_t word;
    } settings[] = {
        {"Setting X Row Offset.",
         uint16_t(ZEB_PAR_ROW_OFFSET + (cam->image_area.ul_x & ZEB_PAR_PARAMETER_MASK))},
        {width_message, uint16_t(ZEB_PAR_ROW_WIDTH + (row_width & ZEB_PAR_PARAMETER_MASK))},
        {"Setting X Flush Bin.", uint16_t(ZEB_PAR_HFLUSHBIN + cam->hflushbin)},
        {"Setting Y Flush Bin.", uint16_t(ZEB_PAR_VFLUSHBIN + cam->vflushbin)},
        {"Setting X Bin.", uint16_t(ZEB_PAR_HBIN + cam->hbin)},
        {"Setting Y Bin.", uint16_t(ZEB_PAR_VBIN + cam->vbin)},
        {"Setting Exposure Duration.",
         uint16_t(ZEB_PAR_TIMEBASE + (cam->exp_timebase & ZEB_PAR_PARAMETER_MASK))},
        {sixteen ? "Sixteen Bit." : "Eight Bit.", mode},
    };
    for (const auto& s : settings) {
        zeb_debug(ZEB_LOG_INFO, "%s", s.message);
        if (int error = zeb_par_exchange(handle, s.word))
            return error;
    }
    if (cam->nflushes > 0) {
        zeb_debug(ZEB_LOG_INFO, "Flushing array.");
        if (int error = zeb_par_flush_rows(handle, cam->array_area.lr_y - cam->array_area.ul_y,
                                           cam->nflushes))
            return error;
    }
    zeb_debug(ZEB_LOG_INFO, "Exposing.");
    if (int error = zeb_par_exchange(
            handle, uint16_t(ZEB_PAR_EXPOSE | (light ? ZEB_PAR_EXPOSE_SHUTTER_OPEN : 0) | ticks)))
        return error;

    const zeb_area& image = cam->image_area;
    cam->row_width = image.lr_x - image.ul_x;
    cam->rows_left = image.lr_y - image.ul_y;
    cam->flush_before = image.ul_y;
    const int32_t below =
        cam->array_area.lr_y - cam->vbin * cam->rows_left - cam->array_area.ul_y - image.ul_y;
    cam->flush_after = below < 0 ? 0 : below;
    cam->overscan_sum = cam->overscan_count = 0;
    return 0;
}

int zeb_par_exposure_status(zeb_handle handle, int32_t* remaining)
{
    uint16_t reply = 0;
    if (int error = zeb_par_exchange(handle, ZEB_PAR_EXPOSURE_STATUS, &reply))
        return error;
    if ((reply & ZEB_PAR_REQUEST_MASK) != ZEB_PAR_EXPOSE) {
        zeb_debug(ZEB_LOG_FAIL, "(exposurestatus) echo back from camera failed.");
        return ZEB_ERR_IO;
    }
    *remaining = int32_t((reply & ZEB_PAR_MAX_TICKS) * zeb_camera_data(handle)->exp_timebase *
                         ZEB_PAR_TICK_MS);
    return 0;
}
