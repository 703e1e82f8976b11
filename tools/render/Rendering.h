#pragma once

#include "Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace brovanta::render
{
// Loads the plug-in bundle the options name and applies the state file and the parameter
// options to it; throws Failure with a one-line reason.
std::unique_ptr<juce::AudioPluginInstance> loadConfiguredPlugin (const Options& options, double sampleRate);

// Runs audio through the plug-in in place, in host-sized blocks, as a DAW plays a file from its
// start: bus layout for the file's channels, then prepareToPlay (which clears the plug-in's
// memory), so an instance can render one file after another and each sounds as if rendered alone.
// `progress` receives the share done (0 to 1) now and then. Returns the seconds spent processing.
double renderInPlace (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, double sampleRate, int block,
                      const std::function<void (double)>& progress = {});

// Saves the plug-in's state as a host would; throws Failure.
void saveState (juce::AudioPluginInstance& plugin, const juce::File& file);

// The four parameters as the plug-in shows them, e.g. "Enable On, Wide 0.50, Color 1, Duo On".
juce::String describeSettings (juce::AudioPluginInstance& plugin);
} // namespace brovanta::render
