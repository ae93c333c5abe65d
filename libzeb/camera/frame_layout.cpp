#include "libzeb/camera/frame_layout.h"

#include <cstring>

#include "libzeb/camera/sample_kernels.h"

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

// Where the outputs put a line's samples.  The left output starts `re`
// samples before the right one (or the right `le` before the left); then
// they alternate, left first, while both deliver; then the one left over
// goes on alone.  An output never delivers more than its width, so a line
// gives exactly S pixels, each position written once: the left output's
// from position 0 going right, the right output's from S - 1 going left.
// In readout order a line is at most five runs of samples:
struct Runs {
    int64_t a, b;         // the left output alone, then the right alone
    int64_t pairs;        // then left and right in turn
    int64_t left, right;  // then either output alone (at most one of them)
    int64_t s;

    explicit Runs(const Layout& l)
    {
        a = smaller(l.re, l.lw);
        b = smaller(l.le, l.rw);
        pairs = smaller(l.lw - a, l.rw - b);
        left = l.lw - a - pairs;
        right = l.rw - b - pairs;
        s = l.s;
    }
    // The position of the line's k-th sample (k below S).
    int64_t position(int64_t k) const
    {
        if (k < a)
            return k;
        k -= a;
        if (k < b)
            return s - 1 - k;
        k -= b;
        if (k < 2 * pairs)
            return k & 1 ? s - 1 - b - (k >> 1) : a + (k >> 1);
        k -= 2 * pairs;
        if (k < left)
            return a + pairs + k;
        return s - 1 - b - pairs - (k - left);
    }
};

// Samples k0 .. k1 - 1 of a single line (its k0-th at `in`) put in `row`.
void place_line(const Runs& r, const uint8_t* in, int64_t k0, int64_t k1, uint16_t* row)
{
    const zeb_sample_kernels& kernels = zeb_kernels();
    auto one = [&](int64_t k) {
        row[r.position(k)] = be16(in);
        in += 2;
    };
    int64_t k = k0;
    // Alone on the left: in order.
    if (k < r.a) {
        const int64_t n = smaller(r.a, k1) - k;
        kernels.host_order(in, row + k, n, 0);
        in += 2 * n;
        k += n;
    }
    // Alone on the right, and the runs that a line of a real camera leaves
    // short, one at a time.
    while (k < k1 && k < r.a + r.b)
        one(k++);
    // In turn: a pair at a time.
    const int64_t paired = r.a + r.b, pairs_end = paired + 2 * r.pairs;
    if (k < k1 && k < pairs_end) {
        if ((k - paired) & 1)
            one(k++);
        const int64_t n = (smaller(pairs_end, k1) - k) / 2;
        const int64_t i = (k - paired) / 2;
        kernels.split_pairs_down(in, row + r.a + i, row + r.s - 1 - r.b - i, n);
        in += 4 * n;
        k += 2 * n;
        if (k < k1 && k < pairs_end)
            one(k++);
    }
    // The left output going on alone: in order.
    if (k < k1 && k < pairs_end + r.left) {
        const int64_t n = smaller(pairs_end + r.left, k1) - k;
        kernels.host_order(in, row + r.a + r.pairs + (k - pairs_end), n, 0);
        in += 2 * n;
        k += n;
    }
    while (k < k1)
        one(k++);
}

// Samples j0 .. j1 - 1 of a double line (its j0-th at `in`): the even ones
// are the top line's, the odd ones the bottom line's, each in its readout
// order.
void place_double_line(const Runs& r, const uint8_t* in, int64_t j0, int64_t j1, uint16_t* top,
                       uint16_t* bottom)
{
    const zeb_sample_kernels& kernels = zeb_kernels();
    auto one = [&](int64_t sample) {
        uint16_t* line = sample & 1 ? bottom : top;
        line[r.position(sample >> 1)] = be16(in);
        in += 2;
    };
    int64_t j = j0;
    if (j < j1 && (j & 1))
        one(j++);
    // Whole readout steps k: the top line's sample, then the bottom's.
    int64_t k = j / 2;
    const int64_t k1 = j1 / 2;
    if (k < k1 && k < r.a) {
        const int64_t n = smaller(r.a, k1) - k;
        kernels.split_pairs(in, top + k, bottom + k, n);
        in += 4 * n;
        k += n;
    }
    const int64_t paired = r.a + r.b, pairs_end = paired + 2 * r.pairs;
    auto step = [&] {
        one(2 * k);
        one(2 * k + 1);
        ++k;
    };
    while (k < k1 && k < paired)
        step();
    if (k < k1 && k < pairs_end) {
        if ((k - paired) & 1)
            step();
        // Two steps, left and right, make four samples.
        const int64_t n = (smaller(pairs_end, k1) - k) / 2;
        const int64_t i = (k - paired) / 2;
        const int64_t up = r.a + i, down = r.s - 1 - r.b - i;
        kernels.split_fours_down(in, top + up, bottom + up, top + down, bottom + down, n);
        in += 8 * n;
        k += 2 * n;
        if (k < k1 && k < pairs_end)
            step();
    }
    if (k < k1 && k < pairs_end + r.left) {
        const int64_t n = smaller(pairs_end + r.left, k1) - k;
        const int64_t at = r.a + r.pairs + (k - pairs_end);
        kernels.split_pairs(in, top + at, bottom + at, n);
        in += 4 * n;
        k += n;
    }
    while (k < k1)
        step();
    // A top sample whose bottom partner has not arrived.
    if (2 * k < j1)
        one(2 * k);
}

}  // namespace

int64_t zeb_frame_line_samples(const zeb_frame_geometry& geometry) { return Layout(geometry).s; }

int64_t zeb_frame_samples(const zeb_frame_geometry& geometry) { return Layout(geometry).samples(); }

zeb_row_source zeb_frame_locate_row(const zeb_frame_geometry& geometry, int64_t row)
{
    const Layout l(geometry);
    if (row >= 0 && row < l.gh) {
        const int64_t t = l.te + row;
        return {row * l.s, 0, l.base(t), l.base(t) + l.sections(t) * l.s, false};
    }
    if (row >= l.gh && row < l.gh + l.bh) {
        const int64_t t = l.be + (l.gh + l.bh - 1 - row);
        return {row * l.s, 0, l.base(t), l.base(t) + l.sections(t) * l.s, false};
    }
    // Outside the image: the stream's first S samples, as one line.  A
    // double first line holds them alternately in its two rows.
    if (l.lines > 0 && l.sections(0) == 2)
        return {l.row_at(0, true) * l.s, l.row_at(0, false) * l.s, 0, l.s, true};
    if (l.lines > 0 && l.sections(0) == 1)
        return {l.row_at(0, l.top_active(0)) * l.s, 0, 0, l.s, false};
    return {0, 0, 0, l.s, false};
}

int64_t zeb_frame_top_rows(const zeb_frame_geometry& geometry) { return Layout(geometry).gh; }

int64_t zeb_frame_bottom_rows(const zeb_frame_geometry& geometry) { return Layout(geometry).bh; }

int64_t zeb_frame_first_top_row(const zeb_frame_geometry& geometry)
{
    const Layout l(geometry);
    return l.lines > 0 && l.top_active(0) ? 0 : -1;
}

void zeb_frame_store_rows(const zeb_frame_geometry& geometry, const zeb_row_keeper& keeper,
                          int64_t arrived, const uint8_t* bytes, int64_t count)
{
    const Layout l(geometry);
    if (arrived < 0 || count <= 0)
        return;
    const Runs runs(l);
    const int64_t last = smaller(arrived + count, l.samples());
    int64_t i = arrived;
    while (i < last) {
        const int64_t t = l.line_of(i);
        const int64_t base = l.base(t);
        const int64_t sections = l.sections(t);
        const int64_t stop = smaller(base + sections * l.s, last);
        const uint8_t* src = bytes + 2 * (i - arrived);
        // A row not kept is dropped: no row is rebuilt from it.
        if (sections == 1) {
            if (uint16_t* row = keeper.row(keeper.context, l.row_at(t, l.top_active(t))))
                place_line(runs, src, i - base, stop - base, row);
        } else {
            uint16_t* top = keeper.row(keeper.context, l.row_at(t, true));
            uint16_t* bottom = keeper.row(keeper.context, l.row_at(t, false));
            if (top && bottom) {
                place_double_line(runs, src, i - base, stop - base, top, bottom);
            } else if (top || bottom) {
                for (int64_t j = i - base; j < stop - base; ++j, src += 2)
                    if (uint16_t* line = j & 1 ? bottom : top)
                        line[runs.position(j >> 1)] = be16(src);
            }
        }
        i = stop;
    }
}

namespace {

// The whole frame as the keeper: row r at r x S, while it fits.
struct WholeFrame {
    uint16_t* frame;
    int64_t capacity, s;
    static uint16_t* row(void* context, int64_t r)
    {
        const auto* w = static_cast<const WholeFrame*>(context);
        const int64_t at = r * w->s;
        return r >= 0 && at + w->s <= w->capacity ? w->frame + at : nullptr;
    }
};

}  // namespace

void zeb_frame_store(const zeb_frame_geometry& geometry, uint16_t* frame, int64_t capacity,
                     int64_t arrived, const uint8_t* bytes, int64_t count)
{
    WholeFrame whole{frame, capacity, Layout(geometry).s};
    zeb_frame_store_rows(geometry, {WholeFrame::row, &whole}, arrived, bytes, count);
}

bool zeb_frame_extract_kept_row(const zeb_frame_geometry& geometry, const zeb_row_source& source,
                                const zeb_row_keeper& keeper, int64_t arrived, uint16_t* row,
                                int32_t width)
{
    const Layout l(geometry);
    if (source.end > smaller(arrived, l.samples()))
        return false;
    if (l.s == 0)
        return true;
    const uint16_t* first = keeper.row(keeper.context, source.first / l.s);
    const uint16_t* second = source.split ? keeper.row(keeper.context, source.second / l.s) : first;
    if (!first || !second)
        return false;
    if (width <= 0)
        return true;
    const int64_t n = smaller(width, l.s);
    if (!source.split) {
        std::memcpy(row, first, size_t(n) * 2);
        return true;
    }
    // The first double line's samples taken as one line: its k-th sample is
    // the top line's (k even) or the bottom line's (k odd) sample k / 2, in
    // readout order.
    const Runs runs(l);
    for (int64_t k = 0; k < l.s; ++k) {
        const int64_t at = runs.position(k);
        const uint16_t* line = k & 1 ? second : first;
        if (at < n)
            row[at] = line[runs.position(k >> 1)];
    }
    return true;
}

bool zeb_frame_extract_row(const zeb_frame_geometry& geometry, const zeb_row_source& source,
                           const uint16_t* frame, int64_t capacity, int64_t arrived, uint16_t* row,
                           int32_t width)
{
    // Only read through the keeper: the const goes back on at the end.
    WholeFrame whole{const_cast<uint16_t*>(frame), smaller(capacity, zeb_frame_samples(geometry)),
                     Layout(geometry).s};
    return zeb_frame_extract_kept_row(geometry, source, {WholeFrame::row, &whole}, arrived, row,
                                      width);
}
