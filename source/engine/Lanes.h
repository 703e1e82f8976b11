#pragma once

// Lane vectors for the block routines: Pair (two doubles) and Quad types (four), with their
// comparison masks. Each type has a Lanes<> description (mask type, construction, loads and
// stores, any-lane test); the operations on them (arithmetic, comparisons, select, absOf, ...)
// are overloaded for every type, so the block routines are written once for any Quad type.
//
// VectorLanes.h holds them as the compilers' vector extensions, PlainLanes.h as plain arrays
// (Compiler.h decides which). Both offer the same names: Pair, BaselineQuad, Lanes<>, MaskOf<>,
// splat, pairOf, lowHalf, highHalf, greaterThan, lessThan, atLeast, both, butNot, either,
// select, absOf, anyLane, larger, whereFlagged; the vector form adds WideQuad for the AVX2 and
// AVX-512 code.

#include "Compiler.h"

#if BROVANTA_ENGINE_VECTOR_EXTENSIONS
 // The vector helpers below are always inlined, so how a vector would be passed to a function
 // that is really called (which differs with and without AVX) never matters. (The warning is
 // issued when the file has been read, so it stays off to the end of the file.)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#if BROVANTA_ENGINE_VECTOR_EXTENSIONS
 #include "VectorLanes.h"
#else
 #include "PlainLanes.h"
#endif

namespace brovanta::engine
{
// Sample i of two channels as a pair of doubles.
template <typename Sample>
BROVANTA_ENGINE_INLINE Pair loadPair (const Sample* left, const Sample* right, int i) noexcept
{
    return pairOf (static_cast<double> (left[i]), static_cast<double> (right[i]));
}

// A pair written back to sample i of two channels, each in the channels' own type.
template <typename Sample>
BROVANTA_ENGINE_INLINE void storePair (Sample* left, Sample* right, int i, const Pair& values) noexcept
{
    left[i] = static_cast<Sample> (values[0]);
    right[i] = static_cast<Sample> (values[1]);
}
} // namespace brovanta::engine
