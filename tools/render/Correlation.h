#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace brovanta::render
{
// Correlation of left and right over time: windows of 100 ms every 50 ms. +1 is mono, 0 is
// unrelated channels, below 0 the channels cancel when summed to mono. Windows quieter than
// -80 dBFS say nothing about the image and are left out (NaN in `values`).
struct CorrelationTrace
{
    double windowSeconds = 0.1, hopSeconds = 0.05;
    std::vector<float> values;
    double mean = std::numeric_limits<double>::quiet_NaN();   // over the windows that count
    double lowest = std::numeric_limits<double>::quiet_NaN(); // NaN when no window counts
};

CorrelationTrace windowedCorrelation (const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace brovanta::render
