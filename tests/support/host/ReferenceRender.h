#pragma once

#include "EngineOracle.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace brovanta::testing
{
// What the reference engine makes of stereo `input`, fed in consecutive blocks of `block` samples
// (the last one shorter) as a host feeds the plug-in: what a bundle's output must equal to the bit.
inline juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, int block, double rate,
                                                 const oracle::BlockSettings& settings, float width)
{
    oracle::OracleEngine reference;
    reference.prepare (rate);
    juce::AudioBuffer<float> output (input);

    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        const auto n = std::min (block, output.getNumSamples() - start);
        float* channels[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        reference.processBlock (channels, 2, 2, n, settings, width, rate);
    }

    return output;
}
} // namespace brovanta::testing
