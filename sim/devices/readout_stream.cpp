// The order in which a product-10 camera sends a frame, from its readout
// geometry.  Written from how the sensor is read, not from how a host
// rebuilds rows, so that a host's rebuild checked against it proves
// something.
#include <algorithm>

#include "sim/devices/camera_models.h"

namespace sim {

namespace {

uint16_t field(uint64_t v) { return uint16_t(std::min<uint64_t>(v, 0xFFFF)); }

// One line as the two outputs clock it out: the left output from the row's
// left end going right, the right output from its right end going left,
// each starting after its offset; on a clock where both deliver, the left
// output's pixel comes first.
void clock_out_line(const zeb_frame_geometry& g, const uint16_t* row, std::vector<uint16_t>& out)
{
    out.clear();
    const int64_t lw = g.left_width, rw = g.right_width, columns = lw + rw;
    const int64_t common = std::min(g.left_offset, g.right_offset);
    const int64_t left_start = g.left_offset - common, right_start = g.right_offset - common;
    const int64_t clocks = std::max(left_start + lw, right_start + rw);
    for (int64_t clock = 0; clock < clocks; ++clock) {
        const int64_t l = clock - left_start, r = clock - right_start;
        if (l >= 0 && l < lw)
            out.push_back(row[l]);
        if (r >= 0 && r < rw)
            out.push_back(row[columns - 1 - r]);
    }
}

void put(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

}  // namespace

zeb_frame_geometry frame_geometry(const ReadoutConfig& readout, uint32_t columns, uint32_t rows)
{
    if (readout.fixed)
        return *readout.fixed;
    zeb_frame_geometry g = {};
    const uint32_t top = readout.sections == 2 ? (rows + 1) / 2 : rows;
    g.grab_height = field(top);
    g.bottom_height = field(rows - top);
    g.top_flush = readout.top_flush;
    g.bottom_flush = readout.bottom_flush;
    uint32_t left = columns;
    if (readout.outputs == 2)
        left = readout.left_columns ? std::min(*readout.left_columns, columns) : (columns + 1) / 2;
    g.left_width = field(left);
    g.right_width = field(columns - left);
    g.left_offset = readout.left_offset;
    g.right_offset = readout.right_offset;
    return g;
}

std::vector<uint8_t> readout_stream(const zeb_frame_geometry& g, const std::vector<uint16_t>& image)
{
    std::vector<uint8_t> out;
    readout_stream(g, image, out);
    return out;
}

void readout_stream(const zeb_frame_geometry& g, const std::vector<uint16_t>& image,
                    std::vector<uint8_t>& out)
{
    const size_t columns = size_t(g.left_width) + g.right_width;
    const int64_t top_rows = g.grab_height, bottom_rows = g.bottom_height;
    out.clear();
    if (image.size() < columns * size_t(top_rows + bottom_rows))
        return;
    out.reserve(image.size() * 2);
    // Each section first clears the rows it flushes; the rows both flush
    // go by together.  A line time in which neither section delivers sends
    // nothing.
    const int64_t common = std::min(g.top_flush, g.bottom_flush);
    const int64_t top_start = g.top_flush - common, bottom_start = g.bottom_flush - common;
    const int64_t line_times = std::max(top_start + top_rows, bottom_start + bottom_rows);
    std::vector<uint16_t> top_line, bottom_line;
    for (int64_t t = 0; t < line_times; ++t) {
        const int64_t top = t - top_start, bottom = t - bottom_start;
        const bool top_delivers = top >= 0 && top < top_rows;
        const bool bottom_delivers = bottom >= 0 && bottom < bottom_rows;
        if (top_delivers)
            clock_out_line(g, image.data() + size_t(top) * columns, top_line);
        if (bottom_delivers) {
            // The bottom section's first line is the image's last row.
            const int64_t row = top_rows + bottom_rows - 1 - bottom;
            clock_out_line(g, image.data() + size_t(row) * columns, bottom_line);
        }
        if (top_delivers && bottom_delivers) {
            for (size_t i = 0; i < columns; ++i) {
                put(out, top_line[i]);
                put(out, bottom_line[i]);
            }
        } else if (top_delivers || bottom_delivers) {
            for (uint16_t v : top_delivers ? top_line : bottom_line)
                put(out, v);
        }
    }
}

}  // namespace sim
