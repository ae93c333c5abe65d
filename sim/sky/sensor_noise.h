// Reproducible randomness for the simulated sensor: numbers that depend only
// on a key (a seed and a position), never on the order pixels are made in,
// so a sub-frame shows exactly the pixels of the full frame at the same
// place, and the same frame number gives the same frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

// A well-mixed 64-bit function of a 64-bit word (the split-mix finaliser).
inline uint64_t mix64(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The key of a pair of values under a seed.
inline uint64_t mix64(uint64_t seed, uint64_t a, uint64_t b)
{
    return mix64(mix64(seed ^ mix64(a)) + b);
}

// Standard normal deviates for random words, from a table of the inverse
// distribution function (no transcendental work per pixel).  A deviate
// takes the word's top 16 bits: a word shifted left by 16 gives another,
// independent one.  Made once, on first use, and shared.
class NormalDeviates {
public:
    static const NormalDeviates& table();
    float operator()(uint64_t random) const { return values_[random >> (64 - bits)]; }

private:
    static constexpr int bits = 16;
    NormalDeviates();
    std::array<float, size_t(1) << bits> values_;
};

// A small generator for sequences under one key (the stars of one cell).
class KeyedRandom {
public:
    explicit KeyedRandom(uint64_t key) : state_(key) {}
    uint64_t next() { return mix64(state_ += 0x9E3779B97F4A7C15ull); }
    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    // A Poisson count with this (small) mean.
    int poisson(double mean);

private:
    uint64_t state_;
};

}  // namespace sim
