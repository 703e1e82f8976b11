/*
 * Models each lane vector as a struct around a fixed array: Doubles holds the values and Flags
 * holds one bool per lane, with Pair and BaselineQuad as the two- and four-lane sizes. The Lanes
 * specializations name each vector's mask type and, for the quad, build, load and store it. The
 * free functions loop over the arrays, eachLane for arithmetic and compareLanes for tests, and
 * select turns a Flags result back into values. Comparisons and select go through MaskOf, so they
 * compile only for the two vector types that have a Lanes specialization.
 */
#pragma once

// The lane vectors of the block routines as plain arrays processed lane by lane: what a compiler
// without GCC's vector extensions gets, and what a build that defines
// BROVANTA_ENGINE_PLAIN_ARRAYS gets on any compiler. The same operations as VectorLanes.h, each
// lane the IEEE operation of its scalar form, so the results are the same to the bit.
// Included through Lanes.h only.

#include "Compiler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace brovanta::engine
{
template <size_t count>
struct Doubles
{
    double lane[count];
    // Takes a signed index so callers can read a lane as y[2], as they do on the other lane types;
    // the index is cast to size_t before the array is read.
    double operator[] (int k) const noexcept { return lane[static_cast<size_t> (k)]; }
};

template <size_t count>
struct Flags
{
    // Each lane is a plain bool, so both, either and butNot below combine lanes with && and ||
    // rather than with bit operations.
    bool lane[count];
};

using Pair = Doubles<2>;
using PairMask = Flags<2>;
using BaselineQuad = Doubles<4>;

template <typename Vector>
struct Lanes;

// Only the mask type is defined for Pair; MaskOf<Pair> is what lets greaterThan and select, and
// through them larger and whereFlagged, work on pairs.
template <>
struct Lanes<Pair>
{
    using Mask = PairMask;
};

template <>
struct Lanes<BaselineQuad>
{
    using Mask = Flags<4>;
    static BaselineQuad make (double a, double b, double c, double d) noexcept { return { { a, b, c, d } }; }
    static BaselineQuad join (const Pair& low, const Pair& high) noexcept { return { { low.lane[0], low.lane[1], high.lane[0], high.lane[1] } }; }
    static Mask makeMask (bool a, bool b, bool c, bool d) noexcept { return { { a, b, c, d } }; }

    template <typename Sample>
    static BaselineQuad load (const Sample* samples) noexcept
    {
        // Reads exactly four elements, so samples must have four readable values; each is
        // converted to double, which for float input is exact.
        return make (static_cast<double> (samples[0]), static_cast<double> (samples[1]),
                     static_cast<double> (samples[2]), static_cast<double> (samples[3]));
    }

    static void store (double* destination, const BaselineQuad& q) noexcept { std::copy (std::begin (q.lane), std::end (q.lane), destination); }

    // Writes four pairs, lane k of left beside lane k of right: left {1, 2, 3, 4} and right {5, 6,
    // 7, 8} give (1, 5), (2, 6), (3, 7), (4, 8).
    static void storeInterleaved (Pair* destination, const BaselineQuad& left, const BaselineQuad& right) noexcept
    {
        for (size_t k = 0; k < 4; ++k)
            destination[k] = { { left.lane[k], right.lane[k] } };
    }
};

template <typename Vector>
using MaskOf = typename Lanes<Vector>::Mask;

template <size_t count, typename Operation>
Doubles<count> eachLane (const Doubles<count>& a, const Doubles<count>& b, Operation operation) noexcept
{
    Doubles<count> result {};
    for (size_t k = 0; k < count; ++k)
        result.lane[k] = operation (a.lane[k], b.lane[k]);
    return result;
}

template <size_t count>
Doubles<count> operator+ (const Doubles<count>& a, const Doubles<count>& b) noexcept { return eachLane (a, b, [] (double x, double y) { return x + y; }); }
template <size_t count>
Doubles<count> operator- (const Doubles<count>& a, const Doubles<count>& b) noexcept { return eachLane (a, b, [] (double x, double y) { return x - y; }); }
template <size_t count>
Doubles<count> operator* (const Doubles<count>& a, const Doubles<count>& b) noexcept { return eachLane (a, b, [] (double x, double y) { return x * y; }); }
template <size_t count>
Doubles<count> operator/ (const Doubles<count>& a, const Doubles<count>& b) noexcept { return eachLane (a, b, [] (double x, double y) { return x / y; }); }

// Vector cannot be deduced from a double, so callers name it, as in splat<Pair> (0.0); the zero
// initialization is overwritten in every lane.
template <typename Vector>
Vector splat (double x) noexcept
{
    Vector v {};
    for (auto& lane : v.lane)
        lane = x;
    return v;
}

inline Pair pairOf (double first, double second) noexcept { return { { first, second } }; }
inline Pair lowHalf (const BaselineQuad& q) noexcept { return { { q.lane[0], q.lane[1] } }; }
inline Pair highHalf (const BaselineQuad& q) noexcept { return { { q.lane[2], q.lane[3] } }; }

// A comparison with NaN on either side is false, so such a lane stays clear in greaterThan,
// lessThan and atLeast alike.
template <size_t count, typename Test>
Flags<count> compareLanes (const Doubles<count>& a, const Doubles<count>& b, Test test) noexcept
{
    Flags<count> result {};
    for (size_t k = 0; k < count; ++k)
        result.lane[k] = test (a.lane[k], b.lane[k]);
    return result;
}

template <typename Vector>
MaskOf<Vector> greaterThan (const Vector& a, const Vector& b) noexcept { return compareLanes (a, b, [] (double x, double y) { return x > y; }); }
template <typename Vector>
MaskOf<Vector> lessThan (const Vector& a, const Vector& b) noexcept { return compareLanes (a, b, [] (double x, double y) { return x < y; }); }
template <typename Vector>
MaskOf<Vector> atLeast (const Vector& a, const Vector& b) noexcept { return compareLanes (a, b, [] (double x, double y) { return x >= y; }); }

template <size_t count>
Flags<count> both (const Flags<count>& a, const Flags<count>& b) noexcept
{
    Flags<count> result {};
    for (size_t k = 0; k < count; ++k)
        result.lane[k] = a.lane[k] && b.lane[k];
    return result;
}

template <size_t count>
Flags<count> either (const Flags<count>& a, const Flags<count>& b) noexcept
{
    Flags<count> result {};
    for (size_t k = 0; k < count; ++k)
        result.lane[k] = a.lane[k] || b.lane[k];
    return result;
}

template <size_t count>
Flags<count> butNot (const Flags<count>& a, const Flags<count>& b) noexcept
{
    Flags<count> result {};
    for (size_t k = 0; k < count; ++k)
        result.lane[k] = a.lane[k] && ! b.lane[k];
    return result;
}

// Vector appears only inside MaskOf, which the compiler cannot deduce from, so callers must name
// it, as anyLane<Quad>.
template <typename Vector>
bool anyLane (const MaskOf<Vector>& m) noexcept
{
    return std::any_of (std::begin (m.lane), std::end (m.lane), [] (bool set) { return set; });
}

// Starts from a copy of otherwise and overwrites only the flagged lanes: flags {true, false},
// whenSet {1, 2} and otherwise {3, 4} give {1, 4}.
template <typename Vector>
Vector select (const MaskOf<Vector>& m, const Vector& whenSet, const Vector& otherwise) noexcept
{
    auto result = otherwise;
    for (size_t k = 0; k < std::size (m.lane); ++k)
        if (m.lane[k])
            result.lane[k] = whenSet.lane[k];
    return result;
}

// std::fabs clears each lane's sign, so -0.0 becomes +0.0 and -2.5 becomes 2.5.
template <typename Vector>
Vector absOf (const Vector& v) noexcept
{
    auto result = v;
    for (auto& lane : result.lane)
        lane = std::fabs (lane);
    return result;
}

// Picks a only where a > b holds; ties and NaN give b, so a = {1, NaN} and b = {2, 3} give {2, 3}.
inline Pair larger (const Pair& a, const Pair& b) noexcept { return select (greaterThan (a, b), a, b); }

inline Pair whereFlagged (const Pair& flags, const Pair& whenSet, const Pair& otherwise) noexcept
{
    // A lane counts as flagged only when its flag is above +0.0: 1.0 picks whenSet, while 0.0,
    // -0.0, negative values and NaN pick otherwise.
    return select (greaterThan (flags, splat<Pair> (0.0)), whenSet, otherwise);
}
} // namespace brovanta::engine
