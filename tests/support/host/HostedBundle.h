#pragma once

#include "BundleUnderTest.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The built Brovanta.vst3 (or the one BundleUnderTest.h names) as a DAW drives it: loaded through
// JUCE's VST3 hosting, prepared, and fed audio block by block.
namespace brovanta::testing
{
inline const juce::File vst3Bundle{ juce::String (vst3BundleUnderTest()) };
inline const juce::File lv2Bundle{ juce::String (lv2BundleUnderTest()) };

// A fresh instance of the bundle, prepared for the rate and block size; null (and a test
// failure saying why) when it does not load.
inline std::unique_ptr<juce::AudioPluginInstance> loadPrepared (double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto instance = hosting::loadVst3 (vst3Bundle, rate, block, error);
    EXPECT_NE (instance, nullptr) << error;

    if (instance != nullptr)
        instance->prepareToPlay (rate, block);

    return instance;
}

// Runs `input` through the plug-in in consecutive blocks of `block` samples (the last one
// shorter) and returns the output.
inline juce::AudioBuffer<float> renderInBlocks (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input, int block)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        const auto length = std::min (block, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        plugin.processBlock (view, midi);
    }

    return output;
}
} // namespace brovanta::testing
