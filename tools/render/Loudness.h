#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brovanta::render
{
// Loudness figures after EBU R128 (measured by libebur128). A silent signal reads -infinity.
struct LoudnessFigures
{
    double integratedLufs; // programme loudness, gated
    double rangeLu;        // loudness range
    double truePeakDbtp;   // highest inter-sample peak of either channel
    double foldDownLufs;   // integrated loudness of the mono fold-down (L + R) / 2, heard on both speakers
};

// Measures a mono or stereo buffer; a mono buffer counts as the same signal on both speakers.
// With `parallel`, the true peak of each channel is measured on a thread of its own.
LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate, bool parallel);
} // namespace brovanta::render
