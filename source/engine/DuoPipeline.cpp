// The DUO mode's block routine: CDSP::processDuoBlock, the same result to the bit as
// CDSP::DoProcess called for every sample in order, built for each instruction set.
//
// Like the standard routine, it puts sections side by side in one vector, one per lane, and splits
// the work for a sample into stages that run a sample or more apart, so that the lanes of a vector
// run together and the processor overlaps consecutive samples instead of waiting for one sample's
// long chain of dependent operations. Every sample still passes through every section in chain
// order and every section sees its samples in order, so the arithmetic is exactly that of the per-
// sample routines.
//
// Sections 0 and 4 take sample j, 1 and 5 sample j - 2 in the same vector, 2 and 6 sample j - 3 and
// 3 and 7 sample j - 5 in a second one. A lane that follows a lane of its own vector takes that
// lane's output from two iterations back, so that no vector waits on its own result of the
// iteration before. The pipeline fills and empties within every call: while it fills, a lane that
// has no sample yet keeps its memories; while it empties, a lane that has had its last sample goes
// on running, so that the lanes after it find its outputs where they expect them, and its memories
// are put back to what they were after its last sample at the end.

#include "engine/CDSP.h"

#include "Compiler.h"
#include "Flush.h"
#include "Lanes.h"
#include "SectionQuad.h"

#include <cstdint>

namespace
{
using namespace brovanta::engine;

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

#if BROVANTA_ENGINE_AVX2
template <typename Sample>
__attribute__ ((target ("avx2"))) void duoBlockAvx2 (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                     const double* widths, int numSamples, double sampleRate) noexcept
{
    duoBlock<WideQuad, PlainFlush> (engine, inL, inR, outL, outR, widths, numSamples, sampleRate);
}

// The same 256-bit code built for AVX-512 processors (see StandardPipeline.cpp).
template <typename Sample>
__attribute__ ((target (BROVANTA_ENGINE_AVX512_TARGET))) void duoBlockAvx512 (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                                              const double* widths, int numSamples, double sampleRate) noexcept
{
    duoBlock<WideQuad, EvexFlush> (engine, inL, inR, outL, outR, widths, numSamples, sampleRate);
}
#endif
} // namespace

template <typename Sample>
void CDSP::processDuoBlock (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                            const double* widths, int numSamples, double sampleRate) noexcept
{
    if (numSamples <= 0)
        return;

#if BROVANTA_ENGINE_AVX2
    switch (vectorCodeInUse())
    {
        case VectorCode::avx512: duoBlockAvx512 (*this, inL, inR, outL, outR, widths, numSamples, sampleRate); return;
        case VectorCode::avx2:   duoBlockAvx2 (*this, inL, inR, outL, outR, widths, numSamples, sampleRate); return;
        case VectorCode::baseline: break;
    }
#endif

    duoBlock<BaselineQuad, PlainFlush> (*this, inL, inR, outL, outR, widths, numSamples, sampleRate);
}

template void CDSP::processDuoBlock<float> (const float*, const float*, float*, float*, const double*, int, double) noexcept;
template void CDSP::processDuoBlock<double> (const double*, const double*, double*, double*, const double*, int, double) noexcept;
