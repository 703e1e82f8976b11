// Choosing the instruction set of the block routines: each processor gets the widest code it
// has (AVX-512, AVX2 or the SSE2 baseline), which tests and the benchmark can cap.

#include "engine/CDSP.h"

#include "Compiler.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<CDSP::VectorCode> widestVectorCodeAllowed { CDSP::VectorCode::avx512 };

#if BROVANTA_ENGINE_AVX2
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

#else
const CDSP::VectorCode processorVectorCode = CDSP::VectorCode::baseline;
#endif
} // namespace

void CDSP::limitVectorCode (VectorCode widest) noexcept
{
    widestVectorCodeAllowed.store (widest, std::memory_order_relaxed);
}

CDSP::VectorCode CDSP::vectorCodeInUse() noexcept
{
    return std::min (processorVectorCode, widestVectorCodeAllowed.load (std::memory_order_relaxed));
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
