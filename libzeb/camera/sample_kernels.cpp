#include "libzeb/camera/sample_kernels.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZEB_SSSE3_KERNELS 1
#include <immintrin.h>
#endif

namespace {

inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void host_order(const uint8_t* in, uint16_t* out, int64_t n, uint16_t offset)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = uint16_t(be16(in + 2 * i) + offset);
}

void split_pairs(const uint8_t* in, uint16_t* a, uint16_t* b, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        a[i] = be16(in + 4 * i);
        b[i] = be16(in + 4 * i + 2);
    }
}

void split_pairs_down(const uint8_t* in, uint16_t* up, uint16_t* down, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        up[i] = be16(in + 4 * i);
        down[-i] = be16(in + 4 * i + 2);
    }
}

void split_fours_down(const uint8_t* in, uint16_t* a, uint16_t* b, uint16_t* c_down,
                      uint16_t* d_down, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        a[i] = be16(in + 8 * i);
        b[i] = be16(in + 8 * i + 2);
        c_down[-i] = be16(in + 8 * i + 4);
        d_down[-i] = be16(in + 8 * i + 6);
    }
}

const zeb_sample_kernels portable = {host_order, split_pairs, split_pairs_down, split_fours_down};

#if ZEB_SSSE3_KERNELS
// Each byte shuffle below turns the big-endian samples of one 16-byte load
// around and sorts them in the same step.

#if defined(__i386__)
// A 32-bit host may call in on a stack aligned to 4 bytes only, while the
// compiler keeps 16-byte vectors on the stack: these functions realign it.
#define ZEB_SSSE3 __attribute__((target("ssse3"), force_align_arg_pointer))
#else
#define ZEB_SSSE3 __attribute__((target("ssse3")))
#endif

ZEB_SSSE3 inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ZEB_SSSE3 inline void store(uint16_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

ZEB_SSSE3 void host_order_ssse3(const uint8_t* in, uint16_t* out, int64_t n, uint16_t offset)
{
    const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m128i add = _mm_set1_epi16(short(offset));
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_shuffle_epi8(load(in + 2 * i), swap);
        const __m128i y = _mm_shuffle_epi8(load(in + 2 * i + 16), swap);
        store(out + i, _mm_add_epi16(x, add));
        store(out + i + 8, _mm_add_epi16(y, add));
    }
    host_order(in + 2 * i, out + i, n - i, offset);
}

// Four pairs: the first samples in the low half, the second in the high
// half, each half in pair order.
ZEB_SSSE3 void split_pairs_ssse3(const uint8_t* in, uint16_t* a, uint16_t* b, int64_t n)
{
    const __m128i sort = _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, 3, 2, 7, 6, 11, 10, 15, 14);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_shuffle_epi8(load(in + 4 * i), sort);
        const __m128i y = _mm_shuffle_epi8(load(in + 4 * i + 16), sort);
        store(a + i, _mm_unpacklo_epi64(x, y));
        store(b + i, _mm_unpackhi_epi64(x, y));
    }
    split_pairs(in + 4 * i, a + i, b + i, n - i);
}

// Four pairs: the first samples in the low half in pair order, the second
// in the high half in reverse pair order.
ZEB_SSSE3 void split_pairs_down_ssse3(const uint8_t* in, uint16_t* up, uint16_t* down, int64_t n)
{
    const __m128i sort = _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, 15, 14, 11, 10, 7, 6, 3, 2);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_shuffle_epi8(load(in + 4 * i), sort);
        const __m128i y = _mm_shuffle_epi8(load(in + 4 * i + 16), sort);
        store(up + i, _mm_unpacklo_epi64(x, y));
        store(down - i - 7, _mm_unpackhi_epi64(y, x));
    }
    split_pairs_down(in + 4 * i, up + i, down - i, n - i);
}

// Two groups of four, as four 32-bit lanes: both firsts, both seconds, both
// thirds (the later group's first), both fourths (likewise).
ZEB_SSSE3 void split_fours_down_ssse3(const uint8_t* in, uint16_t* a, uint16_t* b, uint16_t* c_down,
                                      uint16_t* d_down, int64_t n)
{
    const __m128i sort = _mm_setr_epi8(1, 0, 9, 8, 3, 2, 11, 10, 13, 12, 5, 4, 15, 14, 7, 6);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v0 = _mm_shuffle_epi8(load(in + 8 * i), sort);
        const __m128i v1 = _mm_shuffle_epi8(load(in + 8 * i + 16), sort);
        const __m128i v2 = _mm_shuffle_epi8(load(in + 8 * i + 32), sort);
        const __m128i v3 = _mm_shuffle_epi8(load(in + 8 * i + 48), sort);
        // Groups 0-3 and 4-7: firsts and seconds in group order; thirds
        // and fourths in reverse group order.
        const __m128i up_low = _mm_unpacklo_epi32(v0, v1), up_high = _mm_unpacklo_epi32(v2, v3);
        const __m128i down_low = _mm_unpackhi_epi32(v1, v0);
        const __m128i down_high = _mm_unpackhi_epi32(v3, v2);
        store(a + i, _mm_unpacklo_epi64(up_low, up_high));
        store(b + i, _mm_unpackhi_epi64(up_low, up_high));
        store(c_down - i - 7, _mm_unpacklo_epi64(down_high, down_low));
        store(d_down - i - 7, _mm_unpackhi_epi64(down_high, down_low));
    }
    split_fours_down(in + 8 * i, a + i, b + i, c_down - i, d_down - i, n - i);
}

const zeb_sample_kernels ssse3 = {host_order_ssse3, split_pairs_ssse3, split_pairs_down_ssse3,
                                  split_fours_down_ssse3};
#endif

const zeb_sample_kernels& choose()
{
#if ZEB_SSSE3_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        return ssse3;
#endif
    return portable;
}

}  // namespace

const zeb_sample_kernels& zeb_kernels()
{
    static const zeb_sample_kernels& chosen = choose();
    return chosen;
}

const zeb_sample_kernels& zeb_portable_kernels() { return portable; }
