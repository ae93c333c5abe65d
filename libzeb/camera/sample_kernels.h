// The loops a readout spends its time in: 16-bit samples as the cameras
// send them (most significant byte first) turned into host order and put
// where they belong, several at a time where the processor can (SSSE3,
// chosen once when the library starts; the portable loops otherwise).  Each
// gives exactly what its plain loop gives.
//
// `in` points at the samples' bytes; `n` counts samples (or pairs, or
// groups of four), never bytes.  A pointer named "down" is written going
// down from where it points: down[0], down[-1], ...
#pragma once

#include <cstdint>

struct zeb_sample_kernels {
    // out[i] = sample i + offset (modulo 65536).  `out` may be `in` itself:
    // the samples put in host order where they arrived.
    void (*host_order)(const uint8_t* in, uint16_t* out, int64_t n, uint16_t offset);
    // Pairs of samples: a[i] = the first of pair i, b[i] = the second.
    void (*split_pairs)(const uint8_t* in, uint16_t* a, uint16_t* b, int64_t n);
    // Pairs of samples: up[i] = the first of pair i, down[-i] = the second.
    void (*split_pairs_down)(const uint8_t* in, uint16_t* up, uint16_t* down, int64_t n);
    // Groups of four samples: a[i], b[i], c_down[-i], d_down[-i] = the
    // group's first, second, third and fourth.
    void (*split_fours_down)(const uint8_t* in, uint16_t* a, uint16_t* b, uint16_t* c_down,
                             uint16_t* d_down, int64_t n);
};

// The kernels this processor runs best.
const zeb_sample_kernels& zeb_kernels();

// The portable ones, for tests that compare.
const zeb_sample_kernels& zeb_portable_kernels();
