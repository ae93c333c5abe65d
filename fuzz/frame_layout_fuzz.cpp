// The product-10 frame layout against whatever a camera could report: any
// geometry, any stream cut into any pieces, any row and width.  The frame
// and the row are exactly as large as they are said to be, so the
// sanitizer stops any read or write outside them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "libzeb/camera/frame_layout.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    template <typename T>
    T take()
    {
        T v{};
        const size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    zeb_frame_geometry g;
    // Small values mostly (real frames), any 32-bit value sometimes.
    for (int32_t* field : {&g.grab_height, &g.top_flush, &g.bottom_height, &g.bottom_flush,
                           &g.left_width, &g.left_offset, &g.right_width, &g.right_offset}) {
        const uint8_t kind = in.take<uint8_t>();
        *field = kind & 0x80 ? in.take<int32_t>() : int32_t(kind & 0x1F);
    }
    const int32_t width = int32_t(in.take<uint8_t>()) - 8;
    const int64_t samples = zeb_frame_samples(g);
    const int64_t capacity = samples < 4096 ? samples : int64_t(in.take<uint16_t>() & 0xFFF);
    std::vector<uint16_t> frame(static_cast<size_t>(capacity));
    const uint8_t chunk = in.take<uint8_t>();

    // The rest is the stream, arriving in pieces of `chunk` samples.
    const int64_t stream = int64_t(in.size / 2) < samples ? int64_t(in.size / 2) : samples;
    int64_t arrived = 0;
    while (arrived < stream) {
        const int64_t n = stream - arrived < chunk + 1 ? stream - arrived : chunk + 1;
        zeb_frame_store(g, frame.data(), capacity, arrived, in.data + 2 * arrived, n);
        arrived += n;
    }
    const int64_t rows = int64_t(g.grab_height > 0 ? g.grab_height : 0) +
                         (g.bottom_height > 0 ? g.bottom_height : 0);
    for (int64_t r = -1; r <= rows + 1 && r < 200; ++r) {
        std::vector<uint16_t> row(static_cast<size_t>(width > 0 ? width : 0));
        zeb_frame_extract_row(g, zeb_frame_locate_row(g, r), frame.data(), capacity, arrived,
                              row.data(), width);
    }
    return 0;
}
