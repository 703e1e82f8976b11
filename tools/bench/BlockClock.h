#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
 #include <x86intrin.h>
 #define BROVANTA_BENCH_TIME_STAMP_COUNTER 1
#else
 #define BROVANTA_BENCH_TIME_STAMP_COUNTER 0
#endif

// The clock that times single processBlock calls. A block of 64 samples takes a few hundred
// nanoseconds, so the clock must cost far less than that and must not disturb the block it times:
// on x86 it is the processor's time-stamp counter, read between load fences so that none of the
// block's instructions starts before the first reading or is still running at the second (a pair
// of readings costs some tens of ticks, measured and taken off every block). The thread's CPU-time
// clock would not do: every reading is a system call of a few hundred nanoseconds whose trip
// through the kernel also unsettles the caches and branch predictors the block relies on. Elsewhere
// it is the steady clock, in nanoseconds.
//
// The counter runs at a constant rate whatever the core's clock, and counts time the thread spends
// interrupted or switched out too; the benchmark's medians over many repetitions keep such blocks
// out of the figures.
namespace brovanta::bench::blockClock
{
// The clock's current reading, in ticks.
inline uint64_t now() noexcept
{
#if BROVANTA_BENCH_TIME_STAMP_COUNTER
    _mm_lfence();
    const auto ticks = __rdtsc();
    _mm_lfence();
    return ticks;
#else
    return static_cast<uint64_t> (std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count());
#endif
}

// What the clock is, for the report.
inline const char* name() noexcept
{
    return BROVANTA_BENCH_TIME_STAMP_COUNTER ? "time-stamp counter" : "steady clock";
}

// Ticks per second, measured against the steady clock over the given time (the counter's rate is
// not published everywhere).
inline double ticksPerSecond (double calibrationSeconds)
{
    using Steady = std::chrono::steady_clock;
    const auto startTime = Steady::now();
    const auto startTicks = now();
    auto elapsed = 0.0;

    while (elapsed < calibrationSeconds)
        elapsed = std::chrono::duration<double> (Steady::now() - startTime).count();

    const auto ticks = now() - startTicks;
    elapsed = std::chrono::duration<double> (Steady::now() - startTime).count();
    return static_cast<double> (ticks) / elapsed;
}

// The ticks between two readings with nothing between them (the median of many): what every
// timed block is charged for its own two readings.
inline uint64_t readingCost()
{
    std::vector<uint64_t> costs (10001);

    for (auto& cost : costs)
    {
        const auto start = now();
        cost = now() - start;
    }

    std::nth_element (costs.begin(), costs.begin() + static_cast<long> (costs.size() / 2), costs.end());
    return costs[costs.size() / 2];
}
} // namespace brovanta::bench::blockClock
