#include "libzeb/camera/frame_layout.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The camera reports each field in 16 bits.
int64_t field(int32_t v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v; }
int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

// The geometry with what follows from it, in 64 bits so that no product of
// its fields overflows.
struct Layout {
    int64_t gh, bh;  // rows of the top and bottom sections
    int64_t te, be;  // line time in which each section starts
    int64_t lw, rw;  // samples of each output in one line
    int64_t le, re;  // how much later each output starts than the other
    int64_t s;       // samples in one line
    int64_t lines;   // line times in the frame

    explicit Layout(const zeb_frame_geometry& g)
    {
        gh = field(g.grab_height);
        bh = field(g.bottom_height);
        const int64_t top_flush = field(g.top_flush);
        const int64_t bottom_flush = field(g.bottom_flush);
        const int64_t m = smaller(top_flush, bottom_flush);
        te = smaller(top_flush - m, bh);
        be = smaller(bottom_flush - m, gh);
        lw = field(g.left_width);
        rw = field(g.right_width);
        const int64_t lo = field(g.left_offset), ro = field(g.right_offset);
        const int64_t n = smaller(lo, ro);
        le = lo - n;
        re = ro - n;
        s = lw + rw;
        const int64_t top_end = gh ? te + gh : 0, bottom_end = bh ? be + bh : 0;
        lines = top_end > bottom_end ? top_end : bottom_end;
    }
    bool top_active(int64_t t) const { return t >= te && t < te + gh; }
    bool bottom_active(int64_t t) const { return t >= be && t < be + bh; }
    int64_t sections(int64_t t) const { return int64_t(top_active(t)) + int64_t(bottom_active(t)); }
    // Samples before line time t.
    int64_t base(int64_t t) const { return s * (clamp(t - te, 0, gh) + clamp(t - be, 0, bh)); }
    int64_t samples() const { return s * (gh + bh); }
    // The image row a section's line at line time t belongs to: the top
    // section's lines from the top down, the bottom one's from the bottom up.
    int64_t row_at(int64_t t, bool top) const { return top ? t - te : gh + bh - 1 - (t - be); }
    // The line time holding stream sample i (i below samples()).
    int64_t line_of(int64_t i) const
    {
        int64_t low = 0, high = lines - 1;
        while (low < high) {
            const int64_t mid = low + (high - low + 1) / 2;
            if (base(mid) <= i)
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    }
};

inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The two hot loops of a readout, eight pairs at a time where the processor
// has 128-bit integer vectors.  Both give exactly what their plain loops
// give.
#if defined(__SSE2__)
// The even and the odd 16-bit values of 16 consecutive ones: each shifted
// to a 32-bit lane's low half and sign-extended, so that the signed pack
// returns it unchanged.
inline void split16(__m128i a, __m128i b, __m128i* even, __m128i* odd)
{
    *even = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                            _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    *odd = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}
#endif

// A line's merged outputs: even samples to `left` going right, odd ones to
// `right` going left.
void split_outputs(const uint16_t* in, uint16_t* left, uint16_t* right, int64_t pairs)
{
    int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= pairs; i += 8) {
        __m128i even, odd;
        split16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 8)), &even, &odd);
        odd = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(odd, 0x1B), 0x1B), 0x4E);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + i), even);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right - i - 7), odd);
    }
#endif
    for (; i < pairs; ++i) {
        left[i] = in[2 * i];
        right[-i] = in[2 * i + 1];
    }
}

// A double line's stream, most significant bytes first: even samples to
// `top`, odd ones to `bottom`, in host order.
void split_sections(const uint8_t* src, uint16_t* top, uint16_t* bottom, int64_t pairs)
{
    int64_t i = 0;
#if defined(__SSE2__)
    auto swapped = [](__m128i x) {
        return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    };
    for (; i + 8 <= pairs; i += 8) {
        __m128i even, odd;
        split16(swapped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i))),
                swapped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16))), &even,
                &odd);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(top + i), even);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + i), odd);
    }
#endif
    for (; i < pairs; ++i) {
        top[i] = be16(src + 4 * i);
        bottom[i] = be16(src + 4 * i + 2);
    }
}

// The outputs of one line merged back into a row: `in(k)` is the line's
// k-th sample in readout order; `put(position, value)` writes a pixel.
// The left output starts `re` samples before the right one (or the right
// `le` before the left); then they alternate, left first, while both
// deliver.  An output never delivers more than its width, so a line gives
// exactly S pixels, each position written once.
template <typename In, typename Put>
void merge_outputs(const Layout& l, In in, Put put)
{
    const int64_t a = smaller(l.re, l.lw), b = smaller(l.le, l.rw);
    const int64_t pairs = smaller(l.lw - a, l.rw - b);
    int64_t k = 0, left = 0, right = l.s - 1;
    for (int64_t i = 0; i < a; ++i)
        put(left++, in(k++));
    for (int64_t i = 0; i < b; ++i)
        put(right--, in(k++));
    for (int64_t i = 0; i < pairs; ++i) {
        put(left++, in(k++));
        put(right--, in(k++));
    }
    while (left < l.lw)
        put(left++, in(k++));
    while (right >= l.lw)
        put(right--, in(k++));
}

// The same for a line stored contiguously and a row that takes all of it.
void merge_outputs_fast(const Layout& l, const uint16_t* in, uint16_t* out)
{
    const int64_t a = smaller(l.re, l.lw), b = smaller(l.le, l.rw);
    const int64_t pairs = smaller(l.lw - a, l.rw - b);
    const int64_t left_rest = l.lw - a - pairs, right_rest = l.rw - b - pairs;
    std::memcpy(out, in, size_t(a) * 2);
    uint16_t* right = out + l.s - 1;
    for (int64_t i = 0; i < b; ++i)
        right[-i] = in[a + i];
    const uint16_t* q = in + a + b;
    uint16_t* left = out + a;
    right -= b;
    split_outputs(q, left, right, pairs);
    q += 2 * pairs;
    std::memcpy(left + pairs, q, size_t(left_rest) * 2);
    q += left_rest;
    right -= pairs;
    for (int64_t i = 0; i < right_rest; ++i)
        right[-i] = q[i];
}

}  // namespace

int64_t zeb_frame_line_samples(const zeb_frame_geometry& geometry) { return Layout(geometry).s; }

int64_t zeb_frame_samples(const zeb_frame_geometry& geometry) { return Layout(geometry).samples(); }

zeb_row_source zeb_frame_locate_row(const zeb_frame_geometry& geometry, int64_t row)
{
    const Layout l(geometry);
    if (row >= 0 && row < l.gh) {
        const int64_t t = l.te + row;
        return {row * l.s, 0, l.base(t) + l.sections(t) * l.s, false};
    }
    if (row >= l.gh && row < l.gh + l.bh) {
        const int64_t t = l.be + (l.gh + l.bh - 1 - row);
        return {row * l.s, 0, l.base(t) + l.sections(t) * l.s, false};
    }
    // Outside the image: the stream's first S samples, as one line.  A
    // double first line holds them alternately in its two rows.
    if (l.lines > 0 && l.sections(0) == 2)
        return {l.row_at(0, true) * l.s, l.row_at(0, false) * l.s, l.s, true};
    if (l.lines > 0 && l.sections(0) == 1)
        return {l.row_at(0, l.top_active(0)) * l.s, 0, l.s, false};
    return {0, 0, l.s, false};
}

void zeb_frame_store(const zeb_frame_geometry& geometry, uint16_t* frame, int64_t capacity,
                     int64_t arrived, const uint8_t* bytes, int64_t count)
{
    const Layout l(geometry);
    if (arrived < 0 || count <= 0)
        return;
    const int64_t last = smaller(arrived + count, l.samples());
    int64_t i = arrived;
    while (i < last) {
        const int64_t t = l.line_of(i);
        const int64_t base = l.base(t);
        const int64_t sections = l.sections(t);
        const int64_t stop = smaller(base + sections * l.s, last);
        const uint8_t* src = bytes + 2 * (i - arrived);
        int64_t j = i - base;  // the sample within its line time
        if (sections == 1) {
            const int64_t at = l.row_at(t, l.top_active(t)) * l.s + j;
            const int64_t n = smaller(at + (stop - i), capacity) - at;
            for (int64_t k = 0; k < n; ++k)
                frame[at + k] = be16(src + 2 * k);
        } else {
            // A double line: even samples are the top line's, odd ones the
            // bottom line's.
            const int64_t top_at = l.row_at(t, true) * l.s, bottom_at = l.row_at(t, false) * l.s;
            const int64_t end = stop - base;
            if ((top_at > bottom_at ? top_at : bottom_at) + l.s <= capacity) {
                uint16_t* top = frame + top_at;
                uint16_t* bottom = frame + bottom_at;
                if (j & 1) {
                    bottom[j >> 1] = be16(src);
                    src += 2;
                    ++j;
                }
                const int64_t pairs = (end - j) / 2;
                split_sections(src, top + (j >> 1), bottom + (j >> 1), pairs);
                if ((end - j) & 1)
                    top[(j >> 1) + pairs] = be16(src + 4 * pairs);
            } else {
                for (; j < end; ++j, src += 2) {
                    const int64_t at = ((j & 1) ? bottom_at : top_at) + (j >> 1);
                    if (at < capacity)
                        frame[at] = be16(src);
                }
            }
        }
        i = stop;
    }
}

bool zeb_frame_extract_row(const zeb_frame_geometry& geometry, const zeb_row_source& source,
                           const uint16_t* frame, int64_t capacity, int64_t arrived, uint16_t* row,
                           int32_t width)
{
    const Layout l(geometry);
    const int64_t held = smaller(capacity, l.samples());
    if (source.end > smaller(arrived, l.samples()))
        return false;
    if (source.first < 0 || source.first + l.s > held ||
        (source.split && (source.second < 0 || source.second + l.s > held)))
        return false;
    if (width <= 0 || l.s == 0)
        return true;
    auto put = [row, width](int64_t at, uint16_t v) {
        if (at < width)
            row[at] = v;
    };
    if (source.split) {
        const uint16_t* top = frame + source.first;
        const uint16_t* bottom = frame + source.second;
        auto sample = [top, bottom](int64_t k) -> uint16_t {
            const uint16_t* line = (k & 1) ? bottom : top;
            return line[k / 2];
        };
        merge_outputs(l, sample, put);
        return true;
    }
    const uint16_t* in = frame + source.first;
    if (width >= l.s)
        merge_outputs_fast(l, in, row);
    else
        merge_outputs(
            l, [in](int64_t k) { return in[k]; }, put);
    return true;
}
