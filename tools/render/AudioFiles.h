#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brovanta::render
{
// Reads a mono or stereo audio file completely; throws Failure with a one-line reason.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate);

// Writes WAV (16, 24 or 32-bit float) atomically; throws Failure with a one-line reason.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);
} // namespace brovanta::render
