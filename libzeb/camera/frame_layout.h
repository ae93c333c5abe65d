// Where each image row lies in a product-10 frame, and how it is rebuilt.
//
// A product-10 camera reads its sensor through up to two sections at once
// (the top one from the top down, the bottom one from the bottom up) and
// each line through up to two outputs (the left one from the left end, the
// right one from the right end).  It streams the frame as line times: a
// line time with one active section holds that section's line (a single
// line), one with both holds the two lines interleaved sample by sample, the
// top section's first (a double line).  Within a line the outputs are merged
// in readout order.
//
// This unit knows only a geometry record: no device, no lock, no camera
// record.  Whatever numbers the geometry holds, nothing here reads or
// writes outside the frame or the row it is given.
//
// Storage.  As the stream arrives, zeb_frame_store() puts each section's
// line, in host order, where its image row belongs and each sample where
// its output puts it in the row: the frame is kept as the image's rows from
// the top down, each already rebuilt.  A line whose row does not fit whole
// within the frame's capacity is not stored.  Rebuilding a row is then a
// copy of its own samples.
#pragma once

#include <cstdint>

#include "libzeb/contract/camera10_protocol.h"  // zeb_frame_geometry

// Where a row's samples lie.
struct zeb_row_source {
    int64_t first;   // the row's first sample in the stored frame (S follow)
    int64_t second;  // split rows: where the odd samples are
    int64_t start;   // the stream's first sample of its line time
    int64_t end;     // samples of the stream that must have arrived: the end of its line time
    // A row outside the image reads the stream's first S samples; when the
    // first line time is a double line they alternate between its two
    // lines, stored at `first` and `second`.
    bool split;
};

// Samples in one line, S = left_width + right_width, and in the whole
// frame, S x (grab_height + bottom_height).
int64_t zeb_frame_line_samples(const zeb_frame_geometry& geometry);
int64_t zeb_frame_samples(const zeb_frame_geometry& geometry);

// The source of image row `row` (0 is the top row).  Rows outside the image
// read the frame's first line, as a single line.
zeb_row_source zeb_frame_locate_row(const zeb_frame_geometry& geometry, int64_t row);

// Where image rows are kept when the frame is not kept whole: row(context,
// r) is where row r's S samples go and are read back, or nullptr for a row
// not kept.  The rows of the top section arrive in image order and the
// bottom section's in reverse, so rows handed over in order need keeping
// only for the bottom section (and the first line time's, which rows
// outside the image read).
struct zeb_row_keeper {
    uint16_t* (*row)(void* context, int64_t image_row);
    void* context;
};

// Rows of the top and of the bottom section.
int64_t zeb_frame_top_rows(const zeb_frame_geometry& geometry);
int64_t zeb_frame_bottom_rows(const zeb_frame_geometry& geometry);

// The image row of the top section, if any, whose line the frame's first
// line time holds (0), else -1: a row kept for the rows outside the image.
int64_t zeb_frame_first_top_row(const zeb_frame_geometry& geometry);

// zeb_frame_store and zeb_frame_extract_row with rows where `keeper` keeps
// them.
void zeb_frame_store_rows(const zeb_frame_geometry& geometry, const zeb_row_keeper& keeper,
                          int64_t arrived, const uint8_t* bytes, int64_t count);
bool zeb_frame_extract_kept_row(const zeb_frame_geometry& geometry, const zeb_row_source& source,
                                const zeb_row_keeper& keeper, int64_t arrived, uint16_t* row,
                                int32_t width);

// Stores `count` stream samples (each two bytes, most significant first)
// that follow the first `arrived` samples of the stream.  Samples beyond the
// frame, or whose place lies beyond `capacity` samples, are dropped.
// `bytes` lies outside the frame.
void zeb_frame_store(const zeb_frame_geometry& geometry, uint16_t* frame, int64_t capacity,
                     int64_t arrived, const uint8_t* bytes, int64_t count);

// Rebuilds a row from `frame`, of which the first `arrived` stream samples
// have been stored (within `capacity` samples), into row[0 .. width - 1]:
// the left output's pixels from position 0 going right, the right output's
// from position S - 1 going left, nothing at or beyond `width`.  False, with
// the row untouched, while its line time has not fully arrived.
bool zeb_frame_extract_row(const zeb_frame_geometry& geometry, const zeb_row_source& source,
                           const uint16_t* frame, int64_t capacity, int64_t arrived, uint16_t* row,
                           int32_t width);
