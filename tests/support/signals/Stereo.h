#pragma once

#include "Random.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brovanta::testing
{
// Two channels of double samples of the same length.
struct Stereo
{
    std::vector<double> left, right;

    // The number of samples per channel.
    size_t size() const { return left.size(); }

    // Appends one sample to each channel.
    void append (double l, double r)
    {
        left.push_back (l);
        right.push_back (r);
    }
};

// Digital silence (+0.0) of the given length.
inline Stereo silence (size_t length) { return { std::vector<double> (length, 0.0), std::vector<double> (length, 0.0) }; }

// Independent uniform noise in (-scale, scale) on each channel, never exactly zero.
inline Stereo noiseStereo (uint32_t seed, size_t length, double scale = 1.0)
{
    Random random (seed);
    auto signal = silence (length);

    for (size_t i = 0; i < length; ++i)
    {
        signal.left[i] = scale * random.uniform();
        signal.right[i] = scale * random.uniform();
    }

    return signal;
}
} // namespace brovanta::testing
