// The camera driver's whole state for one camera, kept in the device
// record's device_data.
#pragma once

#include <cstdint>

#include "libzeb/contract/sensors.h"  // zeb_area

constexpr uint32_t ZEB_ROW_BUFFER_SIZE = 130048;
constexpr int32_t ZEB_MAX_BULK_READ = 65024;

struct zeb_camera_ops;

struct camdata {
    zeb_area array_area;    // the whole sensor, unbinned
    zeb_area visible_area;  // its light-sensitive part, unbinned
    double pixel_width, pixel_height;
    zeb_area image_area;  // corner unbinned, extent in binned pixels
    int32_t vbin, hbin;
    int32_t vflushbin, hflushbin;
    int32_t exposure;  // milliseconds
    int32_t exp_timebase, exp_ticks;
    int32_t frame_type;
    int32_t nflushes;
    int32_t bit_depth;
    int32_t ext_trigger;
    int32_t ext_trigger_high;
    int32_t ext_control;
    int32_t tdi_rate;
    double temp_slope, temp_intercept;
    int32_t rows_left, rows_total, rows_done;
    int32_t row_width;
    int32_t batch_rows, batch_index;
    int32_t flush_before, flush_after;
    double overscan_sum, overscan_count;
    int32_t grab_height, top_flush, bottom_height, bottom_flush;
    int32_t left_width, left_offset, right_width, right_offset;
    int32_t frame_bytes_left;
    int64_t frame_arrived;  // samples of the stream stored (or dropped) so far
    // The bytes of the transfer buffer (row_buffer) from window_at to
    // window_end have arrived and are not stored yet; a last odd byte is the
    // first of a sample the next transfer completes.
    int32_t window_at, window_end;
    int32_t bias_correction;
    int32_t bias_level;
    int32_t video_state;
    // The camera's capability bits (SUPPORTS_*) with what its firmware
    // implies, and in the top byte the library's (ZEB_EXT_SUPPORTS_*).
    uint32_t capabilities;
    uint8_t* row_buffer;
    // What is kept of the product-10 frame being downloaded: two lines and
    // its bottom section (product10_readout.cpp).
    uint8_t* frame_buffer;
    int32_t frame_buffer_size;
    int32_t max_bulk_read;
    const zeb_camera_ops* ops;  // the camera family's operations, chosen at open
};
