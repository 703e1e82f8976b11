// The standard mode's block routine: CDSP::processStandardBlock, the same result to the bit as
// CDSP::wide2 called for every sample in order, built for each instruction set.
//
// Like the DUO routine, it puts sections side by side in one vector, one per lane, and splits the
// work for a sample into stages that run a sample or more apart, so that the lanes of a vector run
// together and the processor overlaps consecutive samples instead of waiting for one sample's long
// chain of dependent operations. Every sample still passes through every section in chain order and
// every section sees its samples in order, so the arithmetic is exactly that of the per-sample
// routines.
//
// The first sections of the left, right and mid chains (2, 6, 10) share a vector, and so do their
// second sections (3, 7, 11); the fourth lane of each is idle. Sample j gets its follower update
// and mid, sample j - 1 goes through the first sections and sample j - 2 through the second ones.
// What the follower needs that does not depend on the follower itself (the level and ratio tests,
// the match value, the mid before scaling) is prepared four samples at a time, one lane per sample,
// for a run of up to 256 samples before the run goes through the sections, and the outputs are
// finished four samples at a time after it. The pipeline keeps flowing from one run to the next and
// empties at the end of the call (or before a run of silence).

#include "engine/CDSP.h"

#include "Compiler.h"
#include "Flush.h"
#include "Lanes.h"
#include "SectionQuad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{
using namespace brovanta::engine;

// The standard mode's level test is 20·log10(|x|) > −160, which holds above 1e−8. Outside this
// narrow band around 1e−8 the logarithm cannot land on the other side of −160 (its rounding error
// is some ten orders of magnitude smaller than the band), so a comparison decides; inside the
// band the logarithm itself is evaluated, so the decision is always exactly the expression's.
constexpr double levelBandLow = 0.9999999e-8;
constexpr double levelBandHigh = 1.0000001e-8;

// How many samples the standard mode prepares at a time (see standardBlock).
constexpr int standardRunLength = 256;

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

#if BROVANTA_ENGINE_AVX2
template <typename Sample>
__attribute__ ((target ("avx2"))) void standardBlockAvx2 (CDSP& engine, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                                          const double* widths, int numSamples, double followerCoefficient) noexcept
{
    standardBlock<WideQuad, PlainFlush> (engine, inL, inR, outL, outR, widths, numSamples, followerCoefficient);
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
#endif
} // namespace

template <typename Sample>
void CDSP::processStandardBlock (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                 const double* widths, int numSamples, double sampleRate) noexcept
{
    if (numSamples <= 0)
        return;

    const auto e = followerCoefficient (sampleRate);

#if BROVANTA_ENGINE_AVX2
    switch (vectorCodeInUse())
    {
        case VectorCode::avx512: standardBlockAvx512 (*this, inL, inR, outL, outR, widths, numSamples, e); return;
        case VectorCode::avx2:   standardBlockAvx2 (*this, inL, inR, outL, outR, widths, numSamples, e); return;
        case VectorCode::baseline: break;
    }
#endif

    standardBlock<BaselineQuad, PlainFlush> (*this, inL, inR, outL, outR, widths, numSamples, e);
}

template void CDSP::processStandardBlock<float> (const float*, const float*, float*, float*, const double*, int, double) noexcept;
template void CDSP::processStandardBlock<double> (const double*, const double*, double*, double*, const double*, int, double) noexcept;
