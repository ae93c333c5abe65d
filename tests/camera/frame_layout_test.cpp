// The product-10 frame layout on its own: where each row lies in the stream
// and how it is rebuilt, for the layouts a camera reports and for any
// geometry at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "libzeb/camera/frame_layout.h"
#include "libzeb/camera/sample_kernels.h"
#include "sim/devices/camera_models.h"

namespace {

// A stream whose sample i holds the value i.
std::vector<uint8_t> counting_stream(int64_t samples)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(2 * samples));
    for (int64_t i = 0; i < samples; ++i) {
        bytes.push_back(uint8_t(i >> 8));
        bytes.push_back(uint8_t(i));
    }
    return bytes;
}

struct Frame {
    zeb_frame_geometry g;
    std::vector<uint16_t> stored;
    int64_t arrived = 0;

    Frame(const zeb_frame_geometry& geometry, const std::vector<uint8_t>& stream, size_t chunk)
        : g(geometry), stored(size_t(zeb_frame_samples(geometry)))
    {
        // The stream arrives in pieces, as bulk reads deliver it.
        const int64_t samples = int64_t(stream.size() / 2);
        for (int64_t at = 0; at < samples; at += int64_t(chunk)) {
            const int64_t n = std::min<int64_t>(int64_t(chunk), samples - at);
            zeb_frame_store(g, stored.data(), int64_t(stored.size()), at, stream.data() + 2 * at,
                            n);
            arrived += n;
        }
    }
    // The row as the driver delivers it; empty when it has not arrived.
    std::vector<uint16_t> row(int64_t r, int32_t width) const
    {
        std::vector<uint16_t> out(size_t(width), 0xEEEE);
        if (!zeb_frame_extract_row(g, zeb_frame_locate_row(g, r), stored.data(),
                                   int64_t(stored.size()), arrived, out.data(), width))
            return {};
        return out;
    }
};

std::vector<uint16_t> range(uint16_t first, uint16_t last)
{
    std::vector<uint16_t> v;
    for (uint16_t i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

// The layouts that pin the readout order, each row named by the stream
// samples it holds.
TEST(FrameLayout, RowsComeFromTheSamplesTheirLayoutNames)
{
    using Rows = std::vector<std::vector<uint16_t>>;
    struct Case {
        const char* what;
        zeb_frame_geometry g;
        Rows rows;  // rows 0, 1, ...; then one row beyond the image
    } cases[] = {
        {"plain 100 x 3 frame (firmware below 0x0200)",
         {3, 0, 0, 3, 100, 0, 0, 100},
         {range(0, 99), range(100, 199), range(200, 299), range(0, 99)}},
        {"two sections, double lines",
         {2, 0, 2, 0, 4, 0, 0, 0},
         {{0, 2, 4, 6}, {8, 10, 12, 14}, {9, 11, 13, 15}, {1, 3, 5, 7}, {0, 1, 2, 3}}},
        {"two sections, the top one flushing one row more",
         {2, 1, 2, 0, 4, 0, 0, 0},
         {{4, 6, 8, 10}, {12, 13, 14, 15}, {5, 7, 9, 11}, {0, 1, 2, 3}, {0, 1, 2, 3}}},
        {"two sections, the bottom one flushing one row more",
         {2, 0, 2, 1, 4, 0, 0, 0},
         {{0, 1, 2, 3}, {4, 6, 8, 10}, {12, 13, 14, 15}, {5, 7, 9, 11}, {0, 1, 2, 3}}},
        {"two outputs starting together", {1, 0, 0, 1, 2, 0, 2, 0}, {{0, 2, 3, 1}, {0, 2, 3, 1}}},
        {"the right output one sample later", {1, 0, 0, 1, 3, 0, 1, 1}, {{0, 1, 3, 2}}},
        {"the left output one sample later", {1, 0, 0, 1, 1, 1, 3, 0}, {{1, 3, 2, 0}}},
        {"two sections and two outputs", {1, 0, 1, 0, 2, 0, 2, 0}, {{0, 4, 6, 2}, {1, 5, 7, 3}}},
        // The left output has ended long before the right one starts: its
        // two samples, then the right one's.  (Following the offsets
        // literally would give the left part five samples of a line of
        // four.)
        {"an offset longer than the other output", {1, 0, 0, 1, 2, 0, 2, 5}, {{0, 1, 3, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t width = int32_t(zeb_frame_line_samples(c.g));
        for (size_t chunk : {size_t(1), size_t(3), size_t(1000)}) {
            const Frame frame(c.g, counting_stream(zeb_frame_samples(c.g)), chunk);
            for (size_t r = 0; r < c.rows.size(); ++r)
                EXPECT_EQ(frame.row(int64_t(r), width), c.rows[r])
                    << "row " << r << ", chunk " << chunk;
        }
    }
}

TEST(FrameLayout, ARowWaitsForTheEndOfItsLineTime)
{
    // Two double lines of 8 samples: rows 0 and 3 need the first 8, rows 1
    // and 2 all 16.
    const zeb_frame_geometry g{2, 0, 2, 0, 4, 0, 0, 0};
    EXPECT_EQ(zeb_frame_locate_row(g, 0).end, 8);
    EXPECT_EQ(zeb_frame_locate_row(g, 3).end, 8);
    EXPECT_EQ(zeb_frame_locate_row(g, 1).end, 16);
    const std::vector<uint8_t> stream = counting_stream(16);
    std::vector<uint16_t> stored(16);
    zeb_frame_store(g, stored.data(), 16, 0, stream.data(), 15);
    std::vector<uint16_t> row(4, 0xEEEE);
    EXPECT_TRUE(
        zeb_frame_extract_row(g, zeb_frame_locate_row(g, 3), stored.data(), 16, 15, row.data(), 4));
    EXPECT_EQ(row, (std::vector<uint16_t>{1, 3, 5, 7}));
    row.assign(4, 0xEEEE);
    EXPECT_FALSE(
        zeb_frame_extract_row(g, zeb_frame_locate_row(g, 2), stored.data(), 16, 15, row.data(), 4));
    EXPECT_EQ(row, std::vector<uint16_t>(4, 0xEEEE)) << "an incomplete row is not touched";
}

TEST(FrameLayout, NothingIsWrittenAtOrBeyondTheCallersWidth)
{
    const zeb_frame_geometry g{1, 0, 0, 1, 2, 0, 2, 0};  // a, c, d, b
    const Frame frame(g, counting_stream(4), 4);
    std::vector<uint16_t> row(4, 0xEEEE);
    ASSERT_TRUE(zeb_frame_extract_row(g, zeb_frame_locate_row(g, 0), frame.stored.data(), 4, 4,
                                      row.data(), 2));
    EXPECT_EQ(row, (std::vector<uint16_t>{0, 2, 0xEEEE, 0xEEEE}));
    // A row wider than the line: only the line's samples are written.
    std::vector<uint16_t> wide(6, 0xEEEE);
    ASSERT_TRUE(zeb_frame_extract_row(g, zeb_frame_locate_row(g, 0), frame.stored.data(), 4, 4,
                                      wide.data(), 6));
    EXPECT_EQ(wide, (std::vector<uint16_t>{0, 2, 3, 1, 0xEEEE, 0xEEEE}));
}

TEST(FrameLayout, FrameSizeOfSixteenBitFieldsNeedsNoMoreThanSixtyFourBits)
{
    const zeb_frame_geometry largest{65535, 0, 65535, 0, 65535, 0, 65535, 0};
    EXPECT_EQ(zeb_frame_samples(largest), int64_t(131070) * 131070);
    // Fields beyond 16 bits count as the largest 16-bit value, negative
    // ones as 0.
    const zeb_frame_geometry odd{-5, 0, 1 << 30, 0, 3, -1, -7, 0};
    EXPECT_EQ(zeb_frame_samples(odd), int64_t(3) * 65535);
}

// Every layout of small sections and outputs, flushes and offsets, against
// the simulated camera's own readout order: each row rebuilt is the row the
// camera read.
TEST(FrameLayout, EverySmallLayoutRebuildsTheImageTheCameraRead)
{
    int layouts = 0;
    for (uint16_t gh = 0; gh <= 3; ++gh)
        for (uint16_t bh = 0; bh <= 3; ++bh)
            for (uint16_t tf = 0; tf <= 3; ++tf)
                for (uint16_t bf = 0; bf <= 3; ++bf)
                    for (uint16_t lw = 0; lw <= 3; ++lw)
                        for (uint16_t rw = 0; rw <= 3; ++rw)
                            for (uint16_t lo = 0; lo <= 4; lo += 2)
                                for (uint16_t ro = 0; ro <= 5; ro += 5) {
                                    const zeb_frame_geometry sg{gh, tf, bh, bf, lw, lo, rw, ro};
                                    const zeb_frame_geometry g{gh, tf, bh, bf, lw, lo, rw, ro};
                                    const int width = lw + rw, height = gh + bh;
                                    std::vector<uint16_t> image(size_t(width * height));
                                    for (size_t i = 0; i < image.size(); ++i)
                                        image[i] = uint16_t(1000 + i);
                                    const Frame frame(g, sim::readout_stream(sg, image), 5);
                                    for (int r = 0; r < height; ++r) {
                                        const std::vector<uint16_t> want(image.begin() + r * width,
                                                                         image.begin() +
                                                                             (r + 1) * width);
                                        ASSERT_EQ(frame.row(r, width), want)
                                            << "row " << r << " of gh " << gh << " bh " << bh
                                            << " flushes " << tf << "," << bf << " widths " << lw
                                            << "," << rw << " offsets " << lo << "," << ro;
                                    }
                                    ++layouts;
                                }
    EXPECT_EQ(layouts, 4 * 4 * 4 * 4 * 4 * 4 * 3 * 2);
}

// Lines long enough for the processor's wide loops, cut into pieces of
// every parity, against the simulated camera's own readout order.
TEST(FrameLayout, WideLinesRebuildTheImageTheCameraRead)
{
    struct Layout {
        uint16_t sections, lw, rw, left_offset, right_offset, top_flush;
    } layouts[] = {{1, 77, 0, 0, 0, 0},  {1, 40, 37, 0, 0, 0}, {1, 40, 37, 0, 3, 1},
                   {1, 37, 40, 2, 0, 0}, {2, 77, 0, 0, 0, 2},  {2, 40, 37, 0, 1, 2},
                   {2, 37, 40, 0, 0, 0}, {2, 40, 37, 5, 0, 1}, {2, 20, 50, 0, 60, 0}};
    for (const Layout& c : layouts) {
        const uint16_t rows = 9;
        const uint16_t top = c.sections == 2 ? 5 : rows;
        const zeb_frame_geometry g{top,           c.top_flush, uint16_t(rows - top), 0, c.lw,
                                   c.left_offset, c.rw,        c.right_offset};
        const int width = c.lw + c.rw;
        std::vector<uint16_t> image(size_t(width * rows));
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint16_t(0x1234 + 77 * i);
        const std::vector<uint8_t> stream = sim::readout_stream(g, image);
        for (size_t chunk : {size_t(1), size_t(7), size_t(30), size_t(33), size_t(1000)}) {
            const Frame frame(g, stream, chunk);
            for (int r = 0; r < rows; ++r)
                ASSERT_EQ(frame.row(r, width),
                          std::vector<uint16_t>(image.begin() + r * width,
                                                image.begin() + (r + 1) * width))
                    << "row " << r << " of sections " << c.sections << " widths " << c.lw << ","
                    << c.rw << " offsets " << c.left_offset << "," << c.right_offset << " chunk "
                    << chunk;
        }
    }
}

// The wide loops give what the plain ones give, for every length.
TEST(FrameLayout, KernelsOfThisProcessorAgreeWithThePortableOnes)
{
    const zeb_sample_kernels& fast = zeb_kernels();
    const zeb_sample_kernels& plain = zeb_portable_kernels();
    std::mt19937 random(7);
    std::vector<uint8_t> in(4 * 2 * 50);
    for (uint8_t& b : in)
        b = uint8_t(random());
    for (int64_t n = 0; n < 50; ++n) {
        SCOPED_TRACE("n " + std::to_string(n));
        std::vector<uint16_t> a(4 * 50, 1), b(4 * 50, 1);
        fast.host_order(in.data() + 1, a.data(), n, 0x8000);
        plain.host_order(in.data() + 1, b.data(), n, 0x8000);
        EXPECT_EQ(a, b);
        // In place: the samples turned where they arrived.
        std::vector<uint16_t> here(size_t(n) + 1);
        std::memcpy(here.data(), in.data() + 1, size_t(n) * 2);
        fast.host_order(reinterpret_cast<const uint8_t*>(here.data()), here.data(), n, 0x8000);
        EXPECT_TRUE(std::equal(here.begin(), here.begin() + n, b.begin()));
        fast.split_pairs(in.data(), a.data(), a.data() + 60, n);
        plain.split_pairs(in.data(), b.data(), b.data() + 60, n);
        EXPECT_EQ(a, b);
        fast.split_pairs_down(in.data(), a.data(), a.data() + 110, n);
        plain.split_pairs_down(in.data(), b.data(), b.data() + 110, n);
        EXPECT_EQ(a, b);
        fast.split_fours_down(in.data(), a.data(), a.data() + 50, a.data() + 149, a.data() + 199,
                              n);
        plain.split_fours_down(in.data(), b.data(), b.data() + 50, b.data() + 149, b.data() + 199,
                               n);
        EXPECT_EQ(a, b);
    }
}

// Whatever a camera reports, the rebuild writes only inside the frame and
// the row it was given (guard areas around both keep their sentinel), gives
// a row exactly when its line time has arrived and the frame holds it, and
// for small frames gives what the camera's readout order says.  (Reads
// outside are left to the sanitizer builds.)
TEST(FrameLayout, AnyGeometryStaysInsideTheFrameAndTheRow)
{
    constexpr uint16_t sentinel = 0xA55A;
    constexpr size_t guard = 16;
    auto guards_kept = [](const std::vector<uint16_t>& v) {
        auto kept = [](uint16_t x) { return x == sentinel; };
        return std::all_of(v.begin(), v.begin() + guard, kept) &&
               std::all_of(v.end() - guard, v.end(), kept);
    };
    auto wire = [](int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, 0xFFFF)); };
    std::mt19937 random(20240611);
    auto field = [&random] {
        switch (random() % 6) {
        case 0:
            return int32_t(random());  // anything, negative included
        case 1:
            return int32_t(65535 - random() % 3);
        default:
            return int32_t(random() % 9);
        }
    };
    int small_rows = 0;
    for (int i = 0; i < 20000; ++i) {
        const zeb_frame_geometry g{field(), field(), field(), field(),
                                   field(), field(), field(), field()};
        const int64_t samples = zeb_frame_samples(g);
        const int64_t s = zeb_frame_line_samples(g);
        // Large frames are given a smaller buffer than they need.
        const int64_t capacity = std::min<int64_t>(samples, int64_t(random() % 300));
        const int64_t arriving = std::min<int64_t>(samples, int64_t(random() % 400));
        // A small frame is an image of distinct values streamed in the
        // camera's order, so that every row has a known answer.
        const bool small = samples <= 64 && s > 0;
        zeb_frame_geometry sg{wire(g.grab_height),  wire(g.top_flush),   wire(g.bottom_height),
                              wire(g.bottom_flush), wire(g.left_width),  wire(g.left_offset),
                              wire(g.right_width),  wire(g.right_offset)};
        // An output or a section that starts after the other has ended
        // delivers alone, however late: the same order from fewer clocks.
        auto sooner = [](int32_t& a, int32_t& b, int64_t most) {
            const int32_t common = std::min(a, b);
            a = int32_t(std::min<int64_t>(a - common, most));
            b = int32_t(std::min<int64_t>(b - common, most));
        };
        sooner(sg.left_offset, sg.right_offset, s + 1);
        sooner(sg.top_flush, sg.bottom_flush, int64_t(sg.grab_height) + sg.bottom_height + 1);
        std::vector<uint16_t> image(small ? size_t(samples) : 0);
        for (size_t k = 0; k < image.size(); ++k)
            image[k] = uint16_t(1000 + k);
        const std::vector<uint8_t> stream =
            small ? sim::readout_stream(sg, image) : counting_stream(arriving);
        ASSERT_GE(int64_t(stream.size()), 2 * arriving);
        std::vector<uint16_t> stored(guard + size_t(capacity) + guard, sentinel);
        uint16_t* frame = stored.data() + guard;
        zeb_frame_store(g, frame, capacity, 0, stream.data(), arriving / 2);
        zeb_frame_store(g, frame, capacity, arriving / 2, stream.data() + arriving / 2 * 2,
                        arriving - arriving / 2);
        ASSERT_TRUE(guards_kept(stored)) << "geometry " << i;

        const int32_t width = int32_t(random() % 12);
        for (int64_t r : {int64_t(0), int64_t(1), int64_t(g.grab_height), int64_t(random() % 70000),
                          int64_t(-1)}) {
            SCOPED_TRACE("geometry " + std::to_string(i) + " row " + std::to_string(r));
            const zeb_row_source source = zeb_frame_locate_row(g, r);
            std::vector<uint16_t> row(guard + size_t(width) + guard, sentinel);
            const bool given = zeb_frame_extract_row(g, source, frame, capacity, arriving,
                                                     row.data() + guard, width);
            ASSERT_TRUE(guards_kept(row));
            if (source.end > arriving) {
                ASSERT_FALSE(given) << "its line time has not arrived";
            } else if (capacity == samples) {
                ASSERT_TRUE(given) << "its line time has arrived";
            }
            if (!given) {
                ASSERT_EQ(row, std::vector<uint16_t>(row.size(), sentinel)) << "nothing written";
                continue;
            }
            if (!small)
                continue;
            // The naive answer: an image row as the camera read it, or the
            // stream's first line for a row outside the image.
            std::vector<uint16_t> want;
            if (r >= 0 && r < samples / s) {
                want.assign(image.begin() + r * s, image.begin() + (r + 1) * s);
                // No row is given before every sample of it has arrived.
                for (uint16_t v : want) {
                    int64_t at = 0;
                    while (int64_t(stream[size_t(2 * at)] << 8 | stream[size_t(2 * at + 1)]) != v)
                        ++at;
                    ASSERT_LT(at, source.end) << "pixel " << v;
                }
            } else {
                want = first_line_rebuilt(sg, stream);
            }
            for (int32_t c = 0; c < width; ++c)
                ASSERT_EQ(row[guard + size_t(c)], c < s ? want[size_t(c)] : sentinel)
                    << "column " << c;
            ++small_rows;
        }
    }
    EXPECT_GT(small_rows, 1000) << "the small frames are checked pixel for pixel";
}

}  // namespace
