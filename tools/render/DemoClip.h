#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brovanta::render
{
// A stereo demo clip: a slow chord progression with a little spread, a bass line and a soft
// hi-hat, so that both the wide top and the mono low end are audible.
juce::AudioBuffer<float> makeDemoClip (double seconds, double sampleRate);
} // namespace brovanta::render
