#pragma once

// The flush rule on whole vectors: zero, subnormal, infinite and NaN lanes become +0.0, every
// other lane passes unchanged, exactly as CDSP::flush does to one value. Three forms give the same
// bits: the lane comparisons (every lane type), the integer-unit test on a wide quad (the AVX2
// code) and the processor's own classification (the AVX-512 code).

#include "Lanes.h"

#include "engine/CDSP.h"

#include <limits>

namespace brovanta::engine
{
#if BROVANTA_ENGINE_VECTOR_EXTENSIONS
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

BROVANTA_ENGINE_INLINE SplitQuad flushLanes (const SplitQuad& v) noexcept { return { flushLanes (v.low), flushLanes (v.high) }; }
#else
template <typename Vector>
Vector flushLanes (const Vector& v) noexcept
{
    auto result = v;
    for (auto& lane : result.lane)
        lane = CDSP::flush (lane);
    return result;
}
#endif

//==================================================================================================
// How the block routines apply the flush rule to a whole vector: flushLanes above, or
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
} // namespace brovanta::engine
