/*
 * Maps each lane vector onto a GCC or clang vector type, so arithmetic on Pair and WideQuad is the
 * compiler's own lane-wise operator, while SplitQuad carries four lanes as two Pairs and repeats
 * each operation on both halves. Masks are integer vectors of the same width whose lanes are all
 * ones or all zeros, as the compilers' comparisons produce; select and absOf rely on that by
 * reinterpreting the doubles' bits. The Lanes specializations supply splat and any, and for the
 * quads make, join, load and store. The free templates forward to them, and SplitQuad overloads
 * replace the templates that apply native vector operators.
 */
#pragma once

// The lane vectors of the block routines as the compilers' vector extensions (GCC and clang).
// Included through Lanes.h only.

#include "Compiler.h"

#include <cstring>

namespace brovanta::engine
{
using Pair = double __attribute__ ((vector_size (16)));
using PairMask = long long __attribute__ ((vector_size (16)));

// Four lanes in one 256-bit vector: the AVX2 code.
using WideQuad = double __attribute__ ((vector_size (32)));
using WideQuadMask = long long __attribute__ ((vector_size (32)));

// Four lanes as two pairs: the baseline code (without AVX, GCC splits a 256-bit vector poorly).
struct SplitQuad
{
    Pair low, high;

    // Lanes 0 and 1 come from low and lanes 2 and 3 from high at k - 2, so k = 3 reads high[1].
    BROVANTA_ENGINE_INLINE double operator[] (int k) const noexcept { return k < 2 ? low[k] : high[k - 2]; }
};

struct SplitQuadMask
{
    PairMask low, high;
};

template <typename Vector>
struct Lanes;

template <>
struct Lanes<Pair>
{
    using Mask = PairMask;
    static BROVANTA_ENGINE_INLINE Pair splat (double x) noexcept { return Pair { x, x }; }
    // Sets every lane of an integer mask to one bit pattern; absOf uses it for the constant that
    // keeps all but the sign bit.
    static BROVANTA_ENGINE_INLINE Mask splatMask (long long bits) noexcept { return Mask { bits, bits }; }
    // Any nonzero bit means set, which for all-ones or all-zeros lanes is the same as testing each
    // lane's flag.
    static BROVANTA_ENGINE_INLINE bool any (const Mask& m) noexcept { return (m[0] | m[1]) != 0; }
};

template <>
struct Lanes<WideQuad>
{
    using Mask = WideQuadMask;
    static BROVANTA_ENGINE_INLINE WideQuad splat (double x) noexcept { return WideQuad { x, x, x, x }; }
    static BROVANTA_ENGINE_INLINE Mask splatMask (long long bits) noexcept { return Mask { bits, bits, bits, bits }; }
    static BROVANTA_ENGINE_INLINE bool any (const Mask& m) noexcept { return (m[0] | m[1] | m[2] | m[3]) != 0; }
    static BROVANTA_ENGINE_INLINE WideQuad make (double a, double b, double c, double d) noexcept { return WideQuad { a, b, c, d }; }
    // Indices 0 and 1 pick low's lanes and 2 and 3 pick high's, so the quad is low followed by
    // high; lowHalf and highHalf undo it.
    static BROVANTA_ENGINE_INLINE WideQuad join (const Pair& low, const Pair& high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3); }

    static BROVANTA_ENGINE_INLINE WideQuad load (const double* samples) noexcept
    {
        WideQuad q;
        // Copying bytes through memcpy means samples need not have a WideQuad's alignment; store
        // below does the same for its destination.
        std::memcpy (&q, samples, sizeof q);
        return q;
    }

    static BROVANTA_ENGINE_INLINE WideQuad load (const float* samples) noexcept
    {
        using FloatQuad = float __attribute__ ((vector_size (16)));
        FloatQuad f;
        std::memcpy (&f, samples, sizeof f);
        // Reads four floats and widens each to double, a conversion that is exact.
        return __builtin_convertvector (f, WideQuad);
    }

    static BROVANTA_ENGINE_INLINE void store (double* destination, const WideQuad& q) noexcept { std::memcpy (destination, &q, sizeof q); }

    // (l0, r0), (l1, r1), (l2, r2), (l3, r3) into four consecutive pairs.
    static BROVANTA_ENGINE_INLINE void storeInterleaved (Pair* destination, const WideQuad& left, const WideQuad& right) noexcept
    {
        // Indices 0 to 3 name left's lanes and 4 to 7 right's, so first is l0, r0, l1, r1 and
        // second is l2, r2, l3, r3.
        const WideQuad first = __builtin_shufflevector (left, right, 0, 4, 1, 5);
        const WideQuad second = __builtin_shufflevector (left, right, 2, 6, 3, 7);
        std::memcpy (destination, &first, sizeof first);
        // destination + 2 is the third pair, just past the two pairs that first filled.
        std::memcpy (destination + 2, &second, sizeof second);
    }

    static BROVANTA_ENGINE_INLINE Mask makeMask (bool a, bool b, bool c, bool d) noexcept
    {
        // -1LL sets every bit, the value a vector comparison yields for a true lane, so these
        // masks blend as select expects.
        return Mask { a ? -1LL : 0LL, b ? -1LL : 0LL, c ? -1LL : 0LL, d ? -1LL : 0LL };
    }
};

template <>
struct Lanes<SplitQuad>
{
    using Mask = SplitQuadMask;
    static BROVANTA_ENGINE_INLINE SplitQuad splat (double x) noexcept { return { Pair { x, x }, Pair { x, x } }; }
    // ORing the halves leaves one pair with a nonzero lane exactly when some lane of the quad is
    // set.
    static BROVANTA_ENGINE_INLINE bool any (const Mask& m) noexcept { return Lanes<Pair>::any (m.low | m.high); }
    static BROVANTA_ENGINE_INLINE SplitQuad make (double a, double b, double c, double d) noexcept { return { Pair { a, b }, Pair { c, d } }; }
    static BROVANTA_ENGINE_INLINE SplitQuad join (const Pair& low, const Pair& high) noexcept { return { low, high }; }

    static BROVANTA_ENGINE_INLINE SplitQuad load (const double* samples) noexcept
    {
        SplitQuad q;
        std::memcpy (&q.low, samples, sizeof q.low);
        std::memcpy (&q.high, samples + 2, sizeof q.high);
        return q;
    }

    static BROVANTA_ENGINE_INLINE SplitQuad load (const float* samples) noexcept
    {
        using FloatPair = float __attribute__ ((vector_size (8)));
        FloatPair low, high;
        std::memcpy (&low, samples, sizeof low);
        std::memcpy (&high, samples + 2, sizeof high);
        return { __builtin_convertvector (low, Pair), __builtin_convertvector (high, Pair) };
    }

    static BROVANTA_ENGINE_INLINE void store (double* destination, const SplitQuad& q) noexcept
    {
        std::memcpy (destination, &q.low, sizeof q.low);
        std::memcpy (destination + 2, &q.high, sizeof q.high);
    }

    static BROVANTA_ENGINE_INLINE void storeInterleaved (Pair* destination, const SplitQuad& left, const SplitQuad& right) noexcept
    {
        // With two-lane shuffles, indices 0 and 1 name left's lanes and 2 and 3 right's, so
        // destination[0] is (l0, r0) and destination[1] is (l1, r1).
        destination[0] = __builtin_shufflevector (left.low, right.low, 0, 2);
        destination[1] = __builtin_shufflevector (left.low, right.low, 1, 3);
        destination[2] = __builtin_shufflevector (left.high, right.high, 0, 2);
        destination[3] = __builtin_shufflevector (left.high, right.high, 1, 3);
    }

    static BROVANTA_ENGINE_INLINE Mask makeMask (bool a, bool b, bool c, bool d) noexcept
    {
        return { PairMask { a ? -1LL : 0LL, b ? -1LL : 0LL }, PairMask { c ? -1LL : 0LL, d ? -1LL : 0LL } };
    }
};

template <typename Vector>
using MaskOf = typename Lanes<Vector>::Mask;

template <typename Vector>
BROVANTA_ENGINE_INLINE Vector splat (double x) noexcept { return Lanes<Vector>::splat (x); }

BROVANTA_ENGINE_INLINE Pair pairOf (double first, double second) noexcept { return Pair { first, second }; }
// Shuffling q with itself and keeping indices 0 and 1 (2 and 3 in highHalf) yields a Pair of those
// two lanes.
BROVANTA_ENGINE_INLINE Pair lowHalf (const WideQuad& q) noexcept { return __builtin_shufflevector (q, q, 0, 1); }
BROVANTA_ENGINE_INLINE Pair highHalf (const WideQuad& q) noexcept { return __builtin_shufflevector (q, q, 2, 3); }
BROVANTA_ENGINE_INLINE Pair lowHalf (const SplitQuad& q) noexcept { return q.low; }
BROVANTA_ENGINE_INLINE Pair highHalf (const SplitQuad& q) noexcept { return q.high; }

// Operations on the compilers' own vectors (Pair, WideQuad).
template <typename Vector>
BROVANTA_ENGINE_INLINE MaskOf<Vector> greaterThan (const Vector& a, const Vector& b) noexcept { return (MaskOf<Vector>) (a > b); }

// As in greaterThan, the comparison gives -1 in each true lane and 0 in each false one, including
// any lane where NaN takes part; the cast only names the mask type.
template <typename Vector>
BROVANTA_ENGINE_INLINE MaskOf<Vector> lessThan (const Vector& a, const Vector& b) noexcept { return (MaskOf<Vector>) (a < b); }

template <typename Vector>
BROVANTA_ENGINE_INLINE MaskOf<Vector> atLeast (const Vector& a, const Vector& b) noexcept { return (MaskOf<Vector>) (a >= b); }

template <typename Mask>
BROVANTA_ENGINE_INLINE Mask both (const Mask& a, const Mask& b) noexcept { return a & b; }

// ~b flips every bit of b, so a lane survives only when it is set in a and clear in b.
template <typename Mask>
BROVANTA_ENGINE_INLINE Mask butNot (const Mask& a, const Mask& b) noexcept { return a & ~b; }

template <typename Mask>
BROVANTA_ENGINE_INLINE Mask either (const Mask& a, const Mask& b) noexcept { return a | b; }

// Each lane from whenSet where the mask is set, from otherwise elsewhere.
template <typename Vector>
BROVANTA_ENGINE_INLINE Vector select (const MaskOf<Vector>& m, const Vector& whenSet, const Vector& otherwise) noexcept
{
    // Casting between same-size vectors reinterprets the bits: where the mask lane is -1 every bit
    // comes from whenSet, where it is 0 every bit comes from otherwise. Every mask lane must
    // therefore be all ones or all zeros.
    return (Vector) ((m & (MaskOf<Vector>) whenSet) | (~m & (MaskOf<Vector>) otherwise));
}

template <typename Vector>
BROVANTA_ENGINE_INLINE Vector absOf (const Vector& v) noexcept
{
    // Clearing the top bit of each lane removes the sign alone: -0.0 becomes +0.0, -2.5 becomes
    // 2.5, and NaN stays NaN.
    return (Vector) ((MaskOf<Vector>) v & Lanes<Vector>::splatMask (0x7fffffffffffffffLL));
}

// The same operations on a split quad, one pair at a time.
BROVANTA_ENGINE_INLINE SplitQuad operator+ (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low + b.low, a.high + b.high }; }
BROVANTA_ENGINE_INLINE SplitQuad operator- (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low - b.low, a.high - b.high }; }
BROVANTA_ENGINE_INLINE SplitQuad operator* (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low * b.low, a.high * b.high }; }
BROVANTA_ENGINE_INLINE SplitQuad operator/ (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low / b.low, a.high / b.high }; }

// These non-template overloads are preferred over the templates above for SplitQuad arguments,
// whose bodies apply native vector operators a struct lacks.
BROVANTA_ENGINE_INLINE SplitQuadMask greaterThan (const SplitQuad& a, const SplitQuad& b) noexcept { return { greaterThan (a.low, b.low), greaterThan (a.high, b.high) }; }
BROVANTA_ENGINE_INLINE SplitQuadMask lessThan (const SplitQuad& a, const SplitQuad& b) noexcept { return { lessThan (a.low, b.low), lessThan (a.high, b.high) }; }
BROVANTA_ENGINE_INLINE SplitQuadMask atLeast (const SplitQuad& a, const SplitQuad& b) noexcept { return { atLeast (a.low, b.low), atLeast (a.high, b.high) }; }
BROVANTA_ENGINE_INLINE SplitQuadMask both (const SplitQuadMask& a, const SplitQuadMask& b) noexcept { return { a.low & b.low, a.high & b.high }; }
BROVANTA_ENGINE_INLINE SplitQuadMask butNot (const SplitQuadMask& a, const SplitQuadMask& b) noexcept { return { a.low & ~b.low, a.high & ~b.high }; }
BROVANTA_ENGINE_INLINE SplitQuadMask either (const SplitQuadMask& a, const SplitQuadMask& b) noexcept { return { a.low | b.low, a.high | b.high }; }
// Lanes<SplitQuad> has no splatMask, so each half goes through the Pair version instead.
BROVANTA_ENGINE_INLINE SplitQuad absOf (const SplitQuad& v) noexcept { return { absOf (v.low), absOf (v.high) }; }

BROVANTA_ENGINE_INLINE SplitQuad select (const SplitQuadMask& m, const SplitQuad& whenSet, const SplitQuad& otherwise) noexcept
{
    // Each half blends with its own PairMask: lanes 0 and 1 follow m.low, lanes 2 and 3 follow
    // m.high.
    return { select (m.low, whenSet.low, otherwise.low), select (m.high, whenSet.high, otherwise.high) };
}

// Vector sits only inside MaskOf, which the compiler cannot deduce from, so calls name it, as
// anyLane<Quad>.
template <typename Vector>
BROVANTA_ENGINE_INLINE bool anyLane (const MaskOf<Vector>& m) noexcept { return Lanes<Vector>::any (m); }

// a > b ? a : b in each lane (b when either is NaN). Written as a comparison the compiler can see,
// so it becomes one max instruction.
BROVANTA_ENGINE_INLINE Pair larger (const Pair& a, const Pair& b) noexcept { return a > b ? a : b; }

// Each lane from whenSet where flags (0.0 or 1.0) is set, from otherwise elsewhere.
BROVANTA_ENGINE_INLINE Pair whereFlagged (const Pair& flags, const Pair& whenSet, const Pair& otherwise) noexcept
{
    // Pair {} is +0.0 in both lanes and the ternary picks per lane: a flag of 1.0 takes whenSet,
    // while 0.0, -0.0, negative values and NaN take otherwise.
    return flags > Pair {} ? whenSet : otherwise;
}

// The baseline (SSE2) code's four lanes.
using BaselineQuad = SplitQuad;
} // namespace brovanta::engine
