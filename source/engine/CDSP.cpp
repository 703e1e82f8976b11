#include "CDSP.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

// The block routines work on small vectors of doubles, one biquad section (or one sample) per
// lane. With GCC and clang these are the compilers' vector extensions: the baseline build turns
// them into SSE2 instructions, and a second copy of the block routines, compiled for AVX2 and
// chosen at run time on processors that have it, into 256-bit ones. Every lane operation is the
// IEEE operation of its scalar form (no fused multiply-add, no reassociation), so all copies give
// results identical to the per-sample arithmetic. Other compilers (or a build that defines
// BROVANTA_ENGINE_PLAIN_ARRAYS) get plain arrays processed lane by lane.
#if defined(__GNUC__) && ! defined(BROVANTA_ENGINE_PLAIN_ARRAYS)
 #define BROVANTA_ENGINE_VECTOR_EXTENSIONS 1
 #define BROVANTA_ENGINE_INLINE inline __attribute__ ((always_inline))
 #define BROVANTA_ENGINE_LAMBDA_INLINE __attribute__ ((always_inline))
 #define BROVANTA_ENGINE_COLD __attribute__ ((noinline, cold))
 // Two samples per loop turn let the compiler alternate the registers of the shifting filter
 // memories instead of copying them.
 #define BROVANTA_ENGINE_UNROLL_TWICE _Pragma ("GCC unroll 2")
#else
 #define BROVANTA_ENGINE_VECTOR_EXTENSIONS 0
 #define BROVANTA_ENGINE_INLINE inline
 #define BROVANTA_ENGINE_LAMBDA_INLINE
 #define BROVANTA_ENGINE_COLD
 #define BROVANTA_ENGINE_UNROLL_TWICE
#endif

#if BROVANTA_ENGINE_VECTOR_EXTENSIONS && (defined(__x86_64__) || defined(__i386__))
 #define BROVANTA_ENGINE_AVX2 1
#else
 #define BROVANTA_ENGINE_AVX2 0
#endif

#if BROVANTA_ENGINE_VECTOR_EXTENSIONS
 // The vector helpers below are always inlined, so how a vector would be passed to a function
 // that is really called (which differs with and without AVX) never matters. (The warning is
 // issued when the file has been read, so it stays off to the end of the file.)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
constexpr double lowPassOmega = 125663.70614359173; // 2 pi x 20 kHz
constexpr double butterworthDivisor = 1.4142136573791504; // twice the quality factor

// The standard mode's level test is 20·log10(|x|) > −160, which holds above 1e−8. Outside this
// narrow band around 1e−8 the logarithm cannot land on the other side of −160 (its rounding error
// is some ten orders of magnitude smaller than the band), so a comparison decides; inside the
// band the logarithm itself is evaluated, so the decision is always exactly the expression's.
constexpr double levelBandLow = 0.9999999e-8;
constexpr double levelBandHigh = 1.0000001e-8;

// How many samples the standard mode prepares at a time (see standardBlock).
constexpr int standardRunLength = 256;

//==================================================================================================
// Lane vectors: Pair (two doubles) and Quad types (four), with their comparison masks. Each type
// has a Lanes<> description (mask type, construction, any-lane test); the operations below are
// overloaded for every type, so the block routines are written once for any Quad type.

#if BROVANTA_ENGINE_VECTOR_EXTENSIONS

using Pair = double __attribute__ ((vector_size (16)));
using PairMask = long long __attribute__ ((vector_size (16)));

// Four lanes in one 256-bit vector: the AVX2 code.
using WideQuad = double __attribute__ ((vector_size (32)));
using WideQuadMask = long long __attribute__ ((vector_size (32)));

// Four lanes as two pairs: the baseline code (without AVX, GCC splits a 256-bit vector poorly).
struct SplitQuad
{
    Pair low, high;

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
    static BROVANTA_ENGINE_INLINE Mask splatMask (long long bits) noexcept { return Mask { bits, bits }; }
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
    static BROVANTA_ENGINE_INLINE WideQuad join (const Pair& low, const Pair& high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3); }

    static BROVANTA_ENGINE_INLINE WideQuad load (const double* samples) noexcept
    {
        WideQuad q;
        std::memcpy (&q, samples, sizeof q);
        return q;
    }

    static BROVANTA_ENGINE_INLINE WideQuad load (const float* samples) noexcept
    {
        using FloatQuad = float __attribute__ ((vector_size (16)));
        FloatQuad f;
        std::memcpy (&f, samples, sizeof f);
        return __builtin_convertvector (f, WideQuad);
    }

    static BROVANTA_ENGINE_INLINE void store (double* destination, const WideQuad& q) noexcept { std::memcpy (destination, &q, sizeof q); }

    // (l0, r0), (l1, r1), (l2, r2), (l3, r3) into four consecutive pairs.
    static BROVANTA_ENGINE_INLINE void storeInterleaved (Pair* destination, const WideQuad& left, const WideQuad& right) noexcept
    {
        const WideQuad first = __builtin_shufflevector (left, right, 0, 4, 1, 5);
        const WideQuad second = __builtin_shufflevector (left, right, 2, 6, 3, 7);
        std::memcpy (destination, &first, sizeof first);
        std::memcpy (destination + 2, &second, sizeof second);
    }

    static BROVANTA_ENGINE_INLINE Mask makeMask (bool a, bool b, bool c, bool d) noexcept
    {
        return Mask { a ? -1LL : 0LL, b ? -1LL : 0LL, c ? -1LL : 0LL, d ? -1LL : 0LL };
    }
};

template <>
struct Lanes<SplitQuad>
{
    using Mask = SplitQuadMask;
    static BROVANTA_ENGINE_INLINE SplitQuad splat (double x) noexcept { return { Pair { x, x }, Pair { x, x } }; }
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
BROVANTA_ENGINE_INLINE Pair lowHalf (const WideQuad& q) noexcept { return __builtin_shufflevector (q, q, 0, 1); }
BROVANTA_ENGINE_INLINE Pair highHalf (const WideQuad& q) noexcept { return __builtin_shufflevector (q, q, 2, 3); }
BROVANTA_ENGINE_INLINE Pair lowHalf (const SplitQuad& q) noexcept { return q.low; }
BROVANTA_ENGINE_INLINE Pair highHalf (const SplitQuad& q) noexcept { return q.high; }

// Operations on the compilers' own vectors (Pair, WideQuad).
template <typename Vector>
BROVANTA_ENGINE_INLINE MaskOf<Vector> greaterThan (const Vector& a, const Vector& b) noexcept { return (MaskOf<Vector>) (a > b); }

template <typename Vector>
BROVANTA_ENGINE_INLINE MaskOf<Vector> lessThan (const Vector& a, const Vector& b) noexcept { return (MaskOf<Vector>) (a < b); }

template <typename Vector>
BROVANTA_ENGINE_INLINE MaskOf<Vector> atLeast (const Vector& a, const Vector& b) noexcept { return (MaskOf<Vector>) (a >= b); }

template <typename Mask>
BROVANTA_ENGINE_INLINE Mask both (const Mask& a, const Mask& b) noexcept { return a & b; }

template <typename Mask>
BROVANTA_ENGINE_INLINE Mask butNot (const Mask& a, const Mask& b) noexcept { return a & ~b; }

template <typename Mask>
BROVANTA_ENGINE_INLINE Mask either (const Mask& a, const Mask& b) noexcept { return a | b; }

// Each lane from whenSet where the mask is set, from otherwise elsewhere.
template <typename Vector>
BROVANTA_ENGINE_INLINE Vector select (const MaskOf<Vector>& m, const Vector& whenSet, const Vector& otherwise) noexcept
{
    return (Vector) ((m & (MaskOf<Vector>) whenSet) | (~m & (MaskOf<Vector>) otherwise));
}

template <typename Vector>
BROVANTA_ENGINE_INLINE Vector absOf (const Vector& v) noexcept
{
    return (Vector) ((MaskOf<Vector>) v & Lanes<Vector>::splatMask (0x7fffffffffffffffLL));
}

// The flush rule in every lane: NaN fails both ordered comparisons, so it becomes +0.0 as well.
template <typename Vector>
BROVANTA_ENGINE_INLINE Vector flushLanes (const Vector& v) noexcept
{
    const auto magnitude = absOf (v);
    const auto keep = both (lessThan (magnitude, splat<Vector> (std::numeric_limits<double>::infinity())),
                            atLeast (magnitude, splat<Vector> (std::numeric_limits<double>::min())));
    return (Vector) ((MaskOf<Vector>) v & keep);
}

// The flush rule on a wide quad, in the integer unit: with the sign shifted out, a value is normal
// and finite when its bits lie in [2^53, 0x7ff0 << 49), and adding 0x7fe0 << 48 maps that range
// (wrapping around) onto exactly the signed 64-bit values below 0x7fc0 << 48, so one signed
// comparison decides. NaN, the infinities, zero and subnormals all fail it and become +0.0. Only
// used in the AVX2 code, which has 64-bit integer comparisons.
BROVANTA_ENGINE_INLINE WideQuad flushLanes (const WideQuad& v) noexcept
{
    using Word = unsigned long long __attribute__ ((vector_size (32)));
    const auto offset = 0x7fe0000000000000ULL;
    const auto shifted = (WideQuadMask) (((Word) v << 1) + Word { offset, offset, offset, offset });
    const auto keep = (WideQuadMask) (Lanes<WideQuad>::splatMask (0x7fc0000000000000LL) > shifted);
    return (WideQuad) ((WideQuadMask) v & keep);
}

// The same operations on a split quad, one pair at a time.
BROVANTA_ENGINE_INLINE SplitQuad operator+ (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low + b.low, a.high + b.high }; }
BROVANTA_ENGINE_INLINE SplitQuad operator- (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low - b.low, a.high - b.high }; }
BROVANTA_ENGINE_INLINE SplitQuad operator* (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low * b.low, a.high * b.high }; }
BROVANTA_ENGINE_INLINE SplitQuad operator/ (const SplitQuad& a, const SplitQuad& b) noexcept { return { a.low / b.low, a.high / b.high }; }

BROVANTA_ENGINE_INLINE SplitQuadMask greaterThan (const SplitQuad& a, const SplitQuad& b) noexcept { return { greaterThan (a.low, b.low), greaterThan (a.high, b.high) }; }
BROVANTA_ENGINE_INLINE SplitQuadMask lessThan (const SplitQuad& a, const SplitQuad& b) noexcept { return { lessThan (a.low, b.low), lessThan (a.high, b.high) }; }
BROVANTA_ENGINE_INLINE SplitQuadMask atLeast (const SplitQuad& a, const SplitQuad& b) noexcept { return { atLeast (a.low, b.low), atLeast (a.high, b.high) }; }
BROVANTA_ENGINE_INLINE SplitQuadMask both (const SplitQuadMask& a, const SplitQuadMask& b) noexcept { return { a.low & b.low, a.high & b.high }; }
BROVANTA_ENGINE_INLINE SplitQuadMask butNot (const SplitQuadMask& a, const SplitQuadMask& b) noexcept { return { a.low & ~b.low, a.high & ~b.high }; }
BROVANTA_ENGINE_INLINE SplitQuadMask either (const SplitQuadMask& a, const SplitQuadMask& b) noexcept { return { a.low | b.low, a.high | b.high }; }
BROVANTA_ENGINE_INLINE SplitQuad absOf (const SplitQuad& v) noexcept { return { absOf (v.low), absOf (v.high) }; }
BROVANTA_ENGINE_INLINE SplitQuad flushLanes (const SplitQuad& v) noexcept { return { flushLanes (v.low), flushLanes (v.high) }; }

BROVANTA_ENGINE_INLINE SplitQuad select (const SplitQuadMask& m, const SplitQuad& whenSet, const SplitQuad& otherwise) noexcept
{
    return { select (m.low, whenSet.low, otherwise.low), select (m.high, whenSet.high, otherwise.high) };
}

template <typename Vector>
BROVANTA_ENGINE_INLINE bool anyLane (const MaskOf<Vector>& m) noexcept { return Lanes<Vector>::any (m); }

// a > b ? a : b in each lane (b when either is NaN). Written as a comparison the compiler can see,
// so it becomes one max instruction.
BROVANTA_ENGINE_INLINE Pair larger (const Pair& a, const Pair& b) noexcept { return a > b ? a : b; }

// Each lane from whenSet where flags (0.0 or 1.0) is set, from otherwise elsewhere.
BROVANTA_ENGINE_INLINE Pair whereFlagged (const Pair& flags, const Pair& whenSet, const Pair& otherwise) noexcept
{
    return flags > Pair {} ? whenSet : otherwise;
}


using BaselineQuad = SplitQuad;

#else

template <size_t count>
struct Doubles
{
    double lane[count];
    double operator[] (int k) const noexcept { return lane[static_cast<size_t> (k)]; }
};

template <size_t count>
struct Flags
{
    bool lane[count];
};

using Pair = Doubles<2>;
using PairMask = Flags<2>;
using BaselineQuad = Doubles<4>;

template <typename Vector>
struct Lanes;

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
        return make (static_cast<double> (samples[0]), static_cast<double> (samples[1]),
                     static_cast<double> (samples[2]), static_cast<double> (samples[3]));
    }

    static void store (double* destination, const BaselineQuad& q) noexcept { std::copy (std::begin (q.lane), std::end (q.lane), destination); }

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

template <typename Vector>
bool anyLane (const MaskOf<Vector>& m) noexcept
{
    return std::any_of (std::begin (m.lane), std::end (m.lane), [] (bool set) { return set; });
}

template <typename Vector>
Vector select (const MaskOf<Vector>& m, const Vector& whenSet, const Vector& otherwise) noexcept
{
    auto result = otherwise;
    for (size_t k = 0; k < std::size (m.lane); ++k)
        if (m.lane[k])
            result.lane[k] = whenSet.lane[k];
    return result;
}

template <typename Vector>
Vector absOf (const Vector& v) noexcept
{
    auto result = v;
    for (auto& lane : result.lane)
        lane = std::fabs (lane);
    return result;
}

template <typename Vector>
Vector flushLanes (const Vector& v) noexcept
{
    auto result = v;
    for (auto& lane : result.lane)
        lane = CDSP::flush (lane);
    return result;
}

inline Pair larger (const Pair& a, const Pair& b) noexcept { return select (greaterThan (a, b), a, b); }

inline Pair whereFlagged (const Pair& flags, const Pair& whenSet, const Pair& otherwise) noexcept
{
    return select (greaterThan (flags, splat<Pair> (0.0)), whenSet, otherwise);
}

#endif

//==================================================================================================
// How the block routines apply the flush rule to a whole vector: the lane operations above, or
// (in the AVX-512 code) the processor's own classification of zero, subnormal, infinite and NaN
// values, which takes two instructions instead of four to six. Both give the same result.
struct PlainFlush
{
    template <typename Vector>
    static BROVANTA_ENGINE_INLINE Vector apply (const Vector& v) noexcept { return flushLanes (v); }
};

#if BROVANTA_ENGINE_AVX2 && ! defined(__clang__)
// One instruction marks the lanes that are +0.0, -0.0, infinite, subnormal or NaN (every class but
// the finite normal values), a second clears them to +0.0. Written as assembly because the block
// routines are shared with code built for older processors; only ever run by the AVX-512 code.
struct EvexFlush
{
    // For a WideQuad or a Pair.
    template <typename Vector>
    static BROVANTA_ENGINE_INLINE Vector apply (Vector v) noexcept
    {
        unsigned char flushed;
        asm ("vfpclasspd $0xbf, %1, %0" : "=Yk"(flushed) : "v"(v));
        asm ("vxorpd %0, %0, %0%{%1%}" : "+v"(v) : "Yk"(flushed));
        return v;
    }
};
#elif BROVANTA_ENGINE_AVX2
// Clang checks assembly operands against the instruction set of the function they are written in,
// which for these shared routines is the baseline, so its AVX-512 code keeps the lane operations.
using EvexFlush = PlainFlush;
#endif

// The follower's recurrence is the one chain of the standard pipeline that runs through every
// sample without a break. With only sixteen vector registers (AVX2 and older) the compiler would
// otherwise keep it in memory, which puts a store and a load on that chain; this tells it the value
// lives in a register at that point. It changes no value.
BROVANTA_ENGINE_INLINE void keepInRegister (Pair& v) noexcept
{
#if BROVANTA_ENGINE_AVX2 // x86 with vector extensions
    asm ("" : "+x"(v));
#else
    (void) v;
#endif
}

//==================================================================================================
BROVANTA_ENGINE_INLINE bool isPositiveZero (double x) noexcept
{
    uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits == 0;
}

//==================================================================================================
// Four biquad sections side by side, one per lane, with their coefficients and memories held in
// registers for the length of a block. A lane given no section stays idle: zero coefficients and
// memories, so it only ever holds +0.0.
template <typename Quad, typename Flush>
struct SectionQuad
{
    Quad b0, b1, b2, a1, a2;
    Quad x1, x2, y1, y2;

    BROVANTA_ENGINE_INLINE SectionQuad (const CDSP& engine, const int (&sections)[4]) noexcept
        : b0 (gather (engine.b0, sections)), b1 (gather (engine.b1, sections)), b2 (gather (engine.b2, sections)),
          a1 (gather (engine.a1, sections)), a2 (gather (engine.a2, sections)),
          x1 (gather (engine.x1, sections)), x2 (gather (engine.x2, sections)),
          y1 (gather (engine.y1, sections)), y2 (gather (engine.y2, sections))
    {
    }

    // The section rule on already flushed inputs, summed in the defined order.
    BROVANTA_ENGINE_INLINE Quad run (const Quad& x) noexcept
    {
        const auto y = Flush::apply (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // The section rule in the lanes that have started; the others keep their memories.
    BROVANTA_ENGINE_INLINE Quad runStarted (const Quad& x, const MaskOf<Quad>& started) noexcept
    {
        const auto before = *this;
        const auto y = run (x);
        keepMemories (started, before);
        return y;
    }

    // Takes the memories of the lanes set in `lanes` from other, leaving the rest as they are.
    BROVANTA_ENGINE_INLINE void takeMemories (const MaskOf<Quad>& lanes, const SectionQuad& other) noexcept
    {
        x1 = select (lanes, other.x1, x1);
        x2 = select (lanes, other.x2, x2);
        y1 = select (lanes, other.y1, y1);
        y2 = select (lanes, other.y2, y2);
    }

    // True when every memory of every lane that holds a section is +0.0.
    BROVANTA_ENGINE_INLINE bool atRest (const int (&sections)[4]) const noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
            if (sections[lane] >= 0
                && ! (isPositiveZero (x1[lane]) && isPositiveZero (x2[lane]) && isPositiveZero (y1[lane]) && isPositiveZero (y2[lane])))
                return false;

        return true;
    }

    // Hands the memories back to the record.
    BROVANTA_ENGINE_INLINE void store (CDSP& engine, const int (&sections)[4]) const noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto k = sections[lane];

            if (k >= 0)
            {
                engine.x1[k] = x1[lane];
                engine.x2[k] = x2[lane];
                engine.y1[k] = y1[lane];
                engine.y2[k] = y2[lane];
            }
        }
    }

private:
    BROVANTA_ENGINE_INLINE void keepMemories (const MaskOf<Quad>& lanes, const SectionQuad& before) noexcept
    {
        x1 = select (lanes, x1, before.x1);
        x2 = select (lanes, x2, before.x2);
        y1 = select (lanes, y1, before.y1);
        y2 = select (lanes, y2, before.y2);
    }

    static BROVANTA_ENGINE_INLINE Quad gather (const double (&values)[CDSP::numSections], const int (&sections)[4]) noexcept
    {
        const auto at = [&values] (int k) { return k >= 0 ? values[k] : 0.0; };
        return Lanes<Quad>::make (at (sections[0]), at (sections[1]), at (sections[2]), at (sections[3]));
    }
};

// The exact level test; only reached for magnitudes inside the narrow band around 1e−8.
BROVANTA_ENGINE_COLD bool exactlyAboveLevelThreshold (double magnitude) noexcept
{
    return 20.0 * std::log10 (magnitude) > -160.0;
}

// Whether each lane's magnitude is above 1e−8 by a clear margin; lanes inside the narrow band
// around it are added to nearThreshold, for the exact test.
template <typename Quad>
BROVANTA_ENGINE_INLINE MaskOf<Quad> levelsAbove (const Quad& magnitudes, MaskOf<Quad>& nearThreshold) noexcept
{
    const auto above = greaterThan (magnitudes, splat<Quad> (levelBandHigh));
    nearThreshold = either (nearThreshold, butNot (atLeast (magnitudes, splat<Quad> (levelBandLow)), above));
    return above;
}

// True when every sample of both channels is +0.0 or -0.0.
template <typename Sample>
BROVANTA_ENGINE_INLINE bool isSilent (const Sample* left, const Sample* right, int count) noexcept
{
    const auto isZero = [] (Sample x) { return x >= 0 && x <= 0; };

    for (int i = 0; i < count; ++i)
        if (! (isZero (left[i]) && isZero (right[i])))
            return false;

    return true;
}

// Up to four samples as doubles; missing ones read as zero.
template <typename Quad, typename Sample>
BROVANTA_ENGINE_INLINE Quad loadQuad (const Sample* samples, int count) noexcept
{
    if (count == 4)
        return Lanes<Quad>::load (samples);

    const auto at = [samples, count] (int k) { return k < count ? static_cast<double> (samples[k]) : 0.0; };
    return Lanes<Quad>::make (at (0), at (1), at (2), at (3));
}

template <typename Sample>
BROVANTA_ENGINE_INLINE Pair loadPair (const Sample* left, const Sample* right, int i) noexcept
{
    return pairOf (static_cast<double> (left[i]), static_cast<double> (right[i]));
}

template <typename Sample>
BROVANTA_ENGINE_INLINE void storePair (Sample* left, Sample* right, int i, const Pair& values) noexcept
{
    left[i] = static_cast<Sample> (values[0]);
    right[i] = static_cast<Sample> (values[1]);
}

// The standard mode's output rule, (chain output - mid chain output) x gain + mid per channel, for
// `count` samples whose section outputs (left, right, mid and an idle lane) lie four to a sample
// in sectionOutputs, with each sample's mid in mids and its width in widths.
template <typename Quad, typename Sample>
BROVANTA_ENGINE_INLINE void finishStandardOutputs (const double* sectionOutputs, const double* mids, const double* widths,
                                                   Sample* outL, Sample* outR, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto y = Lanes<Quad>::load (sectionOutputs + 4 * k);
        const auto gain = splat<Pair> (widths[k] * 3.0 + 1.0);
        storePair (outL, outR, k, (lowHalf (y) - splat<Pair> (y[2])) * gain + splat<Pair> (mids[k]));
    }
}

#if BROVANTA_ENGINE_VECTOR_EXTENSIONS
BROVANTA_ENGINE_INLINE void storeQuad (double* destination, const WideQuad& q) noexcept { Lanes<WideQuad>::store (destination, q); }

BROVANTA_ENGINE_INLINE void storeQuad (float* destination, const WideQuad& q) noexcept
{
    using FloatQuad = float __attribute__ ((vector_size (16)));
    const auto f = __builtin_convertvector (q, FloatQuad);
    std::memcpy (destination, &f, sizeof f);
}

// The same on wide quads: four samples at a time, their section outputs turned into a vector per
// chain, then the same operations lane by lane.
template <typename Sample>
BROVANTA_ENGINE_INLINE void finishStandardOutputsWide (const double* sectionOutputs, const double* mids, const double* widths,
                                                       Sample* outL, Sample* outR, int count) noexcept
{
    int k = 0;

    for (; k + 4 <= count; k += 4)
    {
        const auto y0 = Lanes<WideQuad>::load (sectionOutputs + 4 * k);
        const auto y1 = Lanes<WideQuad>::load (sectionOutputs + 4 * k + 4);
        const auto y2 = Lanes<WideQuad>::load (sectionOutputs + 4 * k + 8);
        const auto y3 = Lanes<WideQuad>::load (sectionOutputs + 4 * k + 12);

        const WideQuad leftMid01 = __builtin_shufflevector (y0, y1, 0, 4, 2, 6);
        const WideQuad leftMid23 = __builtin_shufflevector (y2, y3, 0, 4, 2, 6);
        const WideQuad right01 = __builtin_shufflevector (y0, y1, 1, 5, 3, 7);
        const WideQuad right23 = __builtin_shufflevector (y2, y3, 1, 5, 3, 7);
        const WideQuad leftChain = __builtin_shufflevector (leftMid01, leftMid23, 0, 1, 4, 5);
        const WideQuad midChain = __builtin_shufflevector (leftMid01, leftMid23, 2, 3, 6, 7);
        const WideQuad rightChain = __builtin_shufflevector (right01, right23, 0, 1, 4, 5);

        const auto gain = Lanes<WideQuad>::load (widths + k) * splat<WideQuad> (3.0) + splat<WideQuad> (1.0);
        const auto mid = Lanes<WideQuad>::load (mids + k);

        // Left before right, as the per-sample rule writes them, for when both are one buffer.
        storeQuad (outL + k, (leftChain - midChain) * gain + mid);
        storeQuad (outR + k, (rightChain - midChain) * gain + mid);
    }

    finishStandardOutputs<WideQuad> (sectionOutputs + 4 * k, mids + k, widths + k, outL + k, outR + k, count - k);
}
#endif

template <typename Quad, typename Sample>
BROVANTA_ENGINE_INLINE void finishOutputs (const double* sectionOutputs, const double* mids, const double* widths,
                                           Sample* outL, Sample* outR, int count) noexcept
{
#if BROVANTA_ENGINE_VECTOR_EXTENSIONS
    if constexpr (std::is_same_v<Quad, WideQuad>)
    {
        finishStandardOutputsWide (sectionOutputs, mids, widths, outL, outR, count);
        return;
    }
#endif

    finishStandardOutputs<Quad> (sectionOutputs, mids, widths, outL, outR, count);
}


//==================================================================================================
// The block routines.
//
// Both put sections side by side in one vector, one per lane, and split the work for a sample
// into stages that run a sample or more apart, so that the lanes of a vector run together and
// the processor overlaps consecutive samples instead of waiting for one sample's long chain of
// dependent operations. Every sample still passes through every section in chain order and every
// section sees its samples in order, so the arithmetic is exactly that of the per-sample routines.
//
// Standard mode: the first sections of the left, right and mid chains (2, 6, 10) share a vector,
// and so do their second sections (3, 7, 11); the fourth lane of each is idle. Sample j gets its
// follower update and mid, sample j - 1 goes through the first sections and sample j - 2 through
// the second ones. What the follower needs that does not depend on the follower itself (the level
// and ratio tests, the match value, the mid before scaling) is prepared four samples at a time,
// one lane per sample, for a run of up to 256 samples before the run goes through the sections,
// and the outputs are finished four samples at a time after it. The pipeline keeps flowing from
// one run to the next and empties at the end of the call (or before a run of silence).
//
// DUO mode: sections 0 and 4 take sample j, 1 and 5 sample j - 2 in the same vector, 2 and 6
// sample j - 3 and 3 and 7 sample j - 5 in a second one. A lane that follows a lane of its own
// vector takes that lane's output from two iterations back, so that no vector waits on its own
// result of the iteration before. The pipeline fills and empties within every call: while it
// fills, a lane that has no sample yet keeps its memories; while it empties, a lane that has had
// its last sample goes on running, so that the lanes after it find its outputs where they expect
// them, and its memories are put back to what they were after its last sample at the end.

template <typename Quad, typename Flush, typename Sample>
BROVANTA_ENGINE_INLINE void standardBlock (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                           const double* widths, int numSamples, double e) noexcept
{
    // The follower coefficient e is the same for every sample of the block.
    const auto decay = splat<Pair> (e);
    const auto decayTarget = splat<Pair> ((1.0 - e) * 0.0);
    const auto rise = splat<Quad> (1.0 - e);

    // The first and the second section of the left, right and mid chains.
    const int firstSections[4] = { 2, 6, 10, -1 };
    const int secondSections[4] = { 3, 7, 11, -1 };
    SectionQuad<Quad, Flush> first (engine, firstSections), second (engine, secondSections);
    auto follower = splat<Pair> (engine.matchFollower);

    // Per sample, prepared four samples at a time before the samples go through the sections:
    // the input pair and what the follower needs that does not depend on the follower itself.
    alignas (32) Pair inputs[standardRunLength + 4];
    alignas (32) double matches[standardRunLength + 4];
    alignas (32) double targets[standardRunLength + 4];
    alignas (32) double riseTargets[standardRunLength + 4];
    alignas (32) double halfSums[standardRunLength + 4];

    // The outputs are finished after the samples have gone through the sections, several at a
    // time: until then each sample's section outputs (left, right, mid and the idle lane) and its
    // mid wait here, counted from the first sample whose output has not been written.
    alignas (32) double sectionOutputs[4 * (standardRunLength + 4)];
    alignas (32) double mids[standardRunLength + 4];
    int firstPending = 0;

    // The pipeline: stage A (the follower and mid of a sample), stage B (the first sections) and
    // stage C (the second sections), each holding what it hands to the next.
    auto input = splat<Pair> (0.0), midA = splat<Pair> (0.0);
    bool waitingForFirst = false, waitingForSecond = false;
    int nextOutput = 0;
    int base = 0;

    // Stage A, the sample at index `local` of the current run: the follower update (both
    // candidates are computed and the match picks one, so no branch depends on the audio) and
    // the mid.
    const auto followerAndMid = [&] (int local) BROVANTA_ENGINE_LAMBDA_INLINE
    {
        const auto decayed = follower * decay;
        const auto target = splat<Pair> (targets[local]);
        const auto candidate = decayed + splat<Pair> (riseTargets[local]);
        const auto matched = larger (candidate, target);
        follower = whereFlagged (splat<Pair> (matches[local]), matched, decayed + decayTarget);
        keepInRegister (follower);
        midA = splat<Pair> (halfSums[local]) * follower;
        mids[base + local - firstPending] = midA[0];
        input = inputs[local];
    };

    // Stage B: the first sections of the three chains.
    const auto firstStage = [&] () BROVANTA_ENGINE_LAMBDA_INLINE
    {
        first.run (Flush::apply (Lanes<Quad>::join (input, midA)));
    };

    // Stage C: the second sections, whose outputs wait to be finished.
    const auto secondStage = [&] () BROVANTA_ENGINE_LAMBDA_INLINE
    {
        Lanes<Quad>::store (sectionOutputs + 4 * (nextOutput++ - firstPending), second.run (first.y1));
    };

    // One iteration while the pipeline fills or empties: only the stages that hold a sample.
    const auto step = [&] (int local) BROVANTA_ENGINE_LAMBDA_INLINE
    {
        if (waitingForSecond)
            secondStage();

        waitingForSecond = waitingForFirst;

        if (waitingForFirst)
            firstStage();

        waitingForFirst = local >= 0;

        if (local >= 0)
            followerAndMid (local);
    };

    const auto drain = [&] () BROVANTA_ENGINE_LAMBDA_INLINE
    {
        while (waitingForFirst || waitingForSecond)
            step (-1);
    };

    // Writes the outputs of every sample that has left the pipeline, and moves the mids of the
    // samples still in it to the front.
    const auto finishPending = [&] () BROVANTA_ENGINE_LAMBDA_INLINE
    {
        const auto count = nextOutput - firstPending;
        finishOutputs<Quad> (sectionOutputs, mids, widths + firstPending, outL + firstPending, outR + firstPending, count);

        const auto inFlight = (waitingForFirst ? 1 : 0) + (waitingForSecond ? 1 : 0);

        for (int k = 0; k < inFlight; ++k)
            mids[k] = mids[count + k];

        firstPending = nextOutput;
    };

    for (; base < numSamples; base += standardRunLength)
    {
        const auto length = std::min (standardRunLength, numSamples - base);

        // Digital silence with the filters at rest leaves every section at +0.0, so only the
        // follower and the output (the mid and a zero side) are computed, in the same order.
        if (isSilent (inL + base, inR + base, length))
        {
            drain();
            finishPending();

            if (first.atRest (firstSections) && second.atRest (secondSections))
            {
                for (int j = base; j < base + length; ++j)
                {
                    follower = follower * decay + decayTarget;
                    const auto halfSum = (static_cast<double> (inL[j]) + static_cast<double> (inR[j])) * 0.5;
                    const auto mid = splat<Pair> (halfSum) * follower;
                    const auto gain = splat<Pair> (widths[j] * 3.0 + 1.0);
                    storePair (outL, outR, j, (splat<Pair> (0.0) - splat<Pair> (0.0)) * gain + mid);
                }

                nextOutput = firstPending = base + length;
                continue;
            }
        }

        auto levelsNearThreshold = Lanes<Quad>::makeMask (false, false, false, false);

        for (int i = 0; i < length; i += 4)
        {
            const auto count = std::min (4, length - i);
            const auto left = loadQuad<Quad> (inL + base + i, count);
            const auto right = loadQuad<Quad> (inR + base + i, count);

            // Both channels above -160 dB and |inL| / |inR| strictly inside (0.7, 1.3).
            const auto magnitudesL = absOf (left);
            const auto magnitudesR = absOf (right);
            const auto ratio = magnitudesL / magnitudesR;
            const auto match = both (both (levelsAbove (magnitudesL, levelsNearThreshold), levelsAbove (magnitudesR, levelsNearThreshold)),
                                     both (greaterThan (ratio, splat<Quad> (0.7)), lessThan (ratio, splat<Quad> (1.3))));
            const auto target = absOf (splat<Quad> (1.0) - ratio) / splat<Quad> (-0.3) + splat<Quad> (1.0);

            Lanes<Quad>::storeInterleaved (inputs + i, left, right);
            Lanes<Quad>::store (matches + i, select (match, splat<Quad> (1.0), splat<Quad> (0.0)));
            Lanes<Quad>::store (targets + i, target);
            Lanes<Quad>::store (riseTargets + i, rise * target);
            Lanes<Quad>::store (halfSums + i, (left + right) * splat<Quad> (0.5));
        }

        // A level close to -160 dB: the logarithm decides, for every sample of this run.
        if (anyLane<Quad> (levelsNearThreshold))
        {
            for (int j = 0; j < length; ++j)
            {
                const auto magnitudeL = std::fabs (static_cast<double> (inL[base + j]));
                const auto magnitudeR = std::fabs (static_cast<double> (inR[base + j]));
                const auto ratio = magnitudeL / magnitudeR;
                const bool match = exactlyAboveLevelThreshold (magnitudeL) && exactlyAboveLevelThreshold (magnitudeR)
                                   && ratio > 0.7 && ratio < 1.3;
                matches[j] = match ? 1.0 : 0.0;
            }
        }

        // The samples of the run go through the pipeline, which keeps flowing from one run to
        // the next: once it is full, every iteration runs all three stages.
        int local = 0;

        for (; local < length && ! (waitingForFirst && waitingForSecond); ++local)
            step (local);

        BROVANTA_ENGINE_UNROLL_TWICE
        for (; local < length; ++local)
        {
            secondStage();
            firstStage();
            followerAndMid (local);
        }

        finishPending();
    }

    drain();
    finishPending();

    engine.matchFollower = follower[0];
    first.store (engine, firstSections);
    second.store (engine, secondSections);
}

template <typename Quad, typename Flush, typename Sample>
BROVANTA_ENGINE_INLINE void duoBlock (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                      const double* widths, int numSamples, double sampleRate) noexcept
{
    // The delay limits are the same for every sample of the block.
    const auto limitL = static_cast<int32_t> (sampleRate * 0.025);
    const auto limitR = static_cast<int32_t> (sampleRate * 0.03);

    const int lowPassSections[4] = { 0, 4, 1, 5 };
    const int highPassSections[4] = { 2, 6, 3, 7 };
    SectionQuad<Quad, Flush> lowPass (engine, lowPassSections), highPass (engine, highPassSections);
    auto positionL = engine.delayPosL;
    auto positionR = engine.delayPosR;
    auto* const lineL = engine.delayLineL;
    auto* const lineR = engine.delayLineR;

    // Sample k = j - 5: the delay lines and the output, with the dry input read again (no
    // output has been written at k yet).
    const auto delayAndOutput = [&] (int k, const Pair& copies) BROVANTA_ENGINE_LAMBDA_INLINE
    {
        const auto oldL = lineL[positionL];
        lineL[positionL] = copies[0];
        const auto oldR = lineR[positionR];
        lineR[positionR] = copies[1];

        positionL = positionL < limitL ? positionL + 1 : 0;
        positionR = positionR < limitR ? positionR + 1 : 0;

        const auto copyGain = splat<Pair> (widths[k] + widths[k]);
        storePair (outL, outR, k, pairOf (oldL, oldR) * copyGain + loadPair (inL, inR, k));
    };

    // The high-pass input: section 1 and 5's output of sample j - 3 for sections 2 and 6, and
    // section 2 and 6's output of sample j - 5 for sections 3 and 7. The low-pass input: sample
    // j for sections 0 and 4, and their output of sample j - 2 for sections 1 and 5.
    const auto highPassInput = [&] () BROVANTA_ENGINE_LAMBDA_INLINE { return Lanes<Quad>::join (highHalf (lowPass.y1), lowHalf (highPass.y2)); };
    const auto lowPassInput = [&] (const Pair& newest) BROVANTA_ENGINE_LAMBDA_INLINE { return Lanes<Quad>::join (Flush::apply (newest), lowHalf (lowPass.y2)); };

    // Sections 0 and 4 have sample j from j = 0 to numSamples - 1, 1 and 5 sample j - 2 from
    // j = 2 to numSamples + 1, 2 and 6 sample j - 3 from j = 3 to numSamples + 2, and 3 and 7
    // sample j - 5 from j = 5 to the end.
    auto lowPassAfterLastSample = lowPass;
    auto highPassAfterLastSample = highPass;
    const auto firstPair = Lanes<Quad>::makeMask (true, true, false, false);
    const auto secondPair = Lanes<Quad>::makeMask (false, false, true, true);

    const auto partialIteration = [&] (int j) BROVANTA_ENGINE_LAMBDA_INLINE
    {
        const auto newest = j < numSamples ? loadPair (inL, inR, j) : splat<Pair> (0.0);
        const auto highOut = highPass.runStarted (highPassInput(), Lanes<Quad>::makeMask (j >= 3, j >= 3, j >= 5, j >= 5));
        lowPass.runStarted (lowPassInput (newest), Lanes<Quad>::makeMask (true, true, j >= 2, j >= 2));

        if (j == numSamples - 1)
            lowPassAfterLastSample.takeMemories (firstPair, lowPass);

        if (j == numSamples + 1)
            lowPassAfterLastSample.takeMemories (secondPair, lowPass);

        if (j == numSamples + 2)
            highPassAfterLastSample.takeMemories (firstPair, highPass);

        if (j >= 5)
            delayAndOutput (j - 5, highHalf (highOut));
    };

    int j = 0;

    for (; j < 5; ++j)
        partialIteration (j);

    BROVANTA_ENGINE_UNROLL_TWICE
    for (; j < numSamples - 1; ++j)
    {
        const auto highOut = highPass.run (highPassInput());
        lowPass.run (lowPassInput (loadPair (inL, inR, j)));
        delayAndOutput (j - 5, highHalf (highOut));
    }

    for (; j < numSamples + 5; ++j)
        partialIteration (j);

    lowPass = lowPassAfterLastSample;
    highPass.takeMemories (firstPair, highPassAfterLastSample);

    engine.delayPosL = positionL;
    engine.delayPosR = positionR;
    lowPass.store (engine, lowPassSections);
    highPass.store (engine, highPassSections);
}

//==================================================================================================
// Choosing the instruction set.

std::atomic<CDSP::VectorCode> widestVectorCodeAllowed { CDSP::VectorCode::avx512 };

#if BROVANTA_ENGINE_AVX2
#define BROVANTA_ENGINE_AVX512_TARGET "avx2,avx512f,avx512vl,avx512dq"

// Asked once when the plug-in is loaded, so that the audio thread never waits on a first-use guard.
// (The compiler's check also asks the operating system whether it saves the AVX-512 registers.)
CDSP::VectorCode detectWidestVectorCode() noexcept
{
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq"))
        return CDSP::VectorCode::avx512;

    if (__builtin_cpu_supports ("avx2"))
        return CDSP::VectorCode::avx2;

    return CDSP::VectorCode::baseline;
}

const CDSP::VectorCode processorVectorCode = detectWidestVectorCode();

template <typename Sample>
__attribute__ ((target ("avx2"))) void standardBlockAvx2 (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                          const double* widths, int numSamples, double followerCoefficient) noexcept
{
    standardBlock<WideQuad, PlainFlush> (engine, inL, inR, outL, outR, widths, numSamples, followerCoefficient);
}

template <typename Sample>
__attribute__ ((target ("avx2"))) void duoBlockAvx2 (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                     const double* widths, int numSamples, double sampleRate) noexcept
{
    duoBlock<WideQuad, PlainFlush> (engine, inL, inR, outL, outR, widths, numSamples, sampleRate);
}

// The same 256-bit code built for AVX-512 processors: twice as many vector registers, so the
// coefficients and memories of both section vectors stay in registers, and the flush rule in two
// instructions.
template <typename Sample>
__attribute__ ((target (BROVANTA_ENGINE_AVX512_TARGET))) void standardBlockAvx512 (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                                                   const double* widths, int numSamples, double followerCoefficient) noexcept
{
    standardBlock<WideQuad, EvexFlush> (engine, inL, inR, outL, outR, widths, numSamples, followerCoefficient);
}

template <typename Sample>
__attribute__ ((target (BROVANTA_ENGINE_AVX512_TARGET))) void duoBlockAvx512 (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                                              const double* widths, int numSamples, double sampleRate) noexcept
{
    duoBlock<WideQuad, EvexFlush> (engine, inL, inR, outL, outR, widths, numSamples, sampleRate);
}
#else
const CDSP::VectorCode processorVectorCode = CDSP::VectorCode::baseline;
#endif

CDSP::VectorCode vectorCodeInUse() noexcept
{
    return std::min (processorVectorCode, widestVectorCodeAllowed.load (std::memory_order_relaxed));
}
} // namespace

CDSP::~CDSP()
{
    delete[] delayLineL;
    delete[] delayLineR;
}

void CDSP::prepare (double sampleRate)
{
    // 35 ms per line. The right copy reads up to trunc(rate x 30 ms), so at absurdly low rates
    // (below 200 Hz) the line is lengthened to keep that position inside it.
    const auto nominal = static_cast<int32_t> (sampleRate * 0.035);
    const auto longestTap = static_cast<int32_t> (sampleRate * 0.03) + 1;
    delayLineLength = std::max (nominal, longestTap);

    delete[] delayLineL;
    delayLineL = nullptr;
    delete[] delayLineR;
    delayLineR = nullptr;

    delayLineL = new double[static_cast<size_t> (delayLineLength)]();
    delayLineR = new double[static_cast<size_t> (delayLineLength)]();

    matchFollower = 0.0;
    delayPosL = 0;
    delayPosR = 0;

    for (auto* array : { b0, b1, b2, a1, a2, x1, x2, y1, y2 })
        std::fill (array, array + numSections, 0.0);
}

double CDSP::flush (double v) noexcept
{
    const auto magnitude = std::abs (v);

    if (std::isnan (v) || ! (magnitude < std::numeric_limits<double>::infinity())
        || ! (magnitude >= std::numeric_limits<double>::min()))
        return 0.0;

    return v;
}

double CDSP::highPassCorner (bool duo, int colour) noexcept
{
    if (duo)
    {
        if (colour == 2)
            return 628.3185307179587; // 100 Hz
        if (colour == 1)
            return 1256.6370614359173; // 200 Hz
        return 1947.7874452256717; // 310 Hz
    }

    if (colour == 0)
        return 942.4777960769379; // 150 Hz
    if (colour == 1)
        return 628.3185307179587; // 100 Hz
    return 188.49555921538757; // 30 Hz
}

void CDSP::designLowPass (int k, double omega, double sampleRate) noexcept
{
    const auto w0 = omega / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s / butterworthDivisor;
    const auto norm = 1.0 / (alpha + 1.0);

    b0[k] = (1.0 - c) * norm * 0.5;
    b1[k] = b0[k] + b0[k];
    b2[k] = b0[k];
    a1[k] = -2.0 * c * norm;
    a2[k] = (1.0 - alpha) * norm;
}

void CDSP::designHighPass (int k, double omega, double sampleRate) noexcept
{
    const auto w0 = omega / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s / butterworthDivisor;
    const auto norm = 1.0 / (alpha + 1.0);

    b0[k] = (c + 1.0) * norm * 0.5;
    b1[k] = -2.0 * b0[k];
    b2[k] = b0[k];
    a1[k] = -2.0 * c * norm;
    a2[k] = (1.0 - alpha) * norm;
}

void CDSP::designBlock (bool duo, int colour, double sampleRate)
{
    if (duo)
    {
        // At 40 kHz and below, 20 kHz is at or above the Nyquist frequency: there is nothing left
        // to remove and the design would not be stable, so the low-pass sections pass through.
        if (sampleRate > 40000.0)
        {
            applyDesign (lowPassDesign, false, lowPassOmega, sampleRate, { 0, 1, 4, 5 });
        }
        else
        {
            for (auto k : { 0, 1, 4, 5 })
            {
                b0[k] = 1.0;
                b1[k] = b2[k] = a1[k] = a2[k] = 0.0;
            }
        }
    }

    applyDesign (highPassDesign, true, highPassCorner (duo, colour), sampleRate, { 2, 3, 6, 7, 10, 11 });
}

void CDSP::applyDesign (SectionDesign& cache, bool highPass, double omega, double sampleRate, std::initializer_list<int> sections) noexcept
{
    const auto first = *sections.begin();
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    if (! (cache.valid && same (cache.omega, omega) && same (cache.sampleRate, sampleRate)))
    {
        if (highPass)
            designHighPass (first, omega, sampleRate);
        else
            designLowPass (first, omega, sampleRate);

        cache = { true, omega, sampleRate, b0[first], b1[first], b2[first], a1[first], a2[first] };
    }

    for (auto k : sections)
    {
        b0[k] = cache.b0;
        b1[k] = cache.b1;
        b2[k] = cache.b2;
        a1[k] = cache.a1;
        a2[k] = cache.a2;
    }
}

double CDSP::runSection (int k, double x) noexcept
{
    const auto v = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
    const auto y = flush (v);

    x2[k] = x1[k];
    x1[k] = x;
    y2[k] = y1[k];
    y1[k] = y;
    return y;
}


void CDSP::wide2 (double inL, double inR, double* outL, double* outR, double width, double sampleRate)
{
    processStandardBlock (&inL, &inR, outL, outR, &width, 1, sampleRate);
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double width)
{
    processDuoBlock (&inL, &inR, outL, outR, &width, 1, sampleRate);
}

template <typename Sample>
void CDSP::processStandardBlock (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                 const double* widths, int numSamples, double sampleRate) noexcept
{
    if (numSamples <= 0)
        return;

    const auto e = followerCoefficient (sampleRate);

#if BROVANTA_ENGINE_AVX2
    switch (::vectorCodeInUse())
    {
        case VectorCode::avx512: standardBlockAvx512 (*this, inL, inR, outL, outR, widths, numSamples, e); return;
        case VectorCode::avx2:   standardBlockAvx2 (*this, inL, inR, outL, outR, widths, numSamples, e); return;
        case VectorCode::baseline: break;
    }
#endif

    standardBlock<BaselineQuad, PlainFlush> (*this, inL, inR, outL, outR, widths, numSamples, e);
}

template <typename Sample>
void CDSP::processDuoBlock (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                            const double* widths, int numSamples, double sampleRate) noexcept
{
    if (numSamples <= 0)
        return;

#if BROVANTA_ENGINE_AVX2
    switch (::vectorCodeInUse())
    {
        case VectorCode::avx512: duoBlockAvx512 (*this, inL, inR, outL, outR, widths, numSamples, sampleRate); return;
        case VectorCode::avx2:   duoBlockAvx2 (*this, inL, inR, outL, outR, widths, numSamples, sampleRate); return;
        case VectorCode::baseline: break;
    }
#endif

    duoBlock<BaselineQuad, PlainFlush> (*this, inL, inR, outL, outR, widths, numSamples, sampleRate);
}

template void CDSP::processStandardBlock<float> (const float*, const float*, float*, float*, const double*, int, double) noexcept;
template void CDSP::processStandardBlock<double> (const double*, const double*, double*, double*, const double*, int, double) noexcept;
template void CDSP::processDuoBlock<float> (const float*, const float*, float*, float*, const double*, int, double) noexcept;
template void CDSP::processDuoBlock<double> (const double*, const double*, double*, double*, const double*, int, double) noexcept;

double CDSP::followerCoefficient (double sampleRate) noexcept
{
    if (! hasFollowerCoefficient || std::memcmp (&sampleRate, &followerCoefficientRate, sizeof sampleRate) != 0)
    {
        cachedFollowerCoefficient = std::exp (-1000.0 / (sampleRate * 300.0));
        followerCoefficientRate = sampleRate;
        hasFollowerCoefficient = true;
    }

    return cachedFollowerCoefficient;
}

void CDSP::limitVectorCode (VectorCode widest) noexcept
{
    widestVectorCodeAllowed.store (widest, std::memory_order_relaxed);
}

CDSP::VectorCode CDSP::vectorCodeInUse() noexcept
{
    return ::vectorCodeInUse();
}

const char* CDSP::vectorCodeName (VectorCode code) noexcept
{
    switch (code)
    {
        case VectorCode::avx512: return "AVX-512";
        case VectorCode::avx2: return "AVX2";
        case VectorCode::baseline: break;
    }

    return "baseline";
}
