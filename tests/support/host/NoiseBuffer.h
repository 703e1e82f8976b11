#pragma once

#include "Random.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brovanta::testing
{
// Independent uniform noise in every channel, -0.8 to 0.8, the same for the same seed.
inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    Random random (seed);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, static_cast<float> (0.8 * random.uniform()));

    return buffer;
}
} // namespace brovanta::testing
