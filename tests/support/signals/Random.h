#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace brovanta::testing
{
// Seeded pseudo-random numbers for test signals: the same seed gives the same sequence on every
// machine (the arithmetic below, not the standard library's distributions, turns the generator's
// output into numbers).
class Random
{
public:
    explicit Random (uint32_t seed) : generator (seed) {}

    // Uniform in (-1, 1); never exactly zero.
    double uniform() { return static_cast<double> (generator()) / 2147483647.5 - 1.0; }

    // Uniform in [0, 1).
    double unit() { return static_cast<double> (generator()) / 4294967296.0; }

    // An integer in [0, count).
    size_t below (size_t count) { return static_cast<size_t> (generator()) % count; }

    // True with the given probability.
    bool chance (double probability) { return unit() < probability; }

    // One of the values, each equally likely.
    template <typename T>
    const T& pick (const std::vector<T>& values) { return values[below (values.size())]; }

private:
    std::mt19937 generator;
};
} // namespace brovanta::testing
