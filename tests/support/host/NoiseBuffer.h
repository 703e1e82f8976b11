#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace brovanta::testing
{
// Independent uniform noise in every channel, -0.8 to 0.8, the same for the same seed.
inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-0.8f, 0.8f);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, distribution (generator));

    return buffer;
}
} // namespace brovanta::testing
