#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace brovanta::testing
{
// The same audio to the bit: same shape and identical float samples (signs of zero and NaN
// payloads included). Empty buffers are never identical: a render that produced nothing failed.
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace brovanta::testing
