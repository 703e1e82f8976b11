#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Loading and driving the built plug-in through JUCE's VST3 hosting: the same path a DAW takes.
// Shared by the command-line tools and the binary-level tests.
namespace brovanta::hosting
{
// Loads the first plug-in class of a .vst3 bundle for the given rate and block size. Like a DAW,
// the caller chooses the bus layout and then calls prepareToPlay before processing.
// Returns null and fills `error` with a one-line reason when the bundle cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

// The same for an .lv2 bundle (JUCE's LV2 hosting, through lilv).
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

// loadVst3 or loadLv2, chosen by the bundle's extension.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

// The plug-in's parameter whose display name is `name`, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

// Sets a parameter's normalised value by its display name; false when there is no such parameter.
bool setParameter (juce::AudioProcessor& processor, const juce::String& name, float normalisedValue);

// Selects matching mono or stereo main buses; false when the plug-in refuses the layout.
bool setMainLayout (juce::AudioProcessor& processor, int numChannels);

// Opens the plug-in's own editor in a desktop window at `scale` (see EditorOnScreen.h), lets it
// draw, and captures the window at its physical size. Needs a display (Xvfb will do). Returns an
// invalid image and fills `error` when there is no display or the plug-in has no editor.
juce::Image captureEditor (juce::AudioProcessor& processor, juce::String& error, int settleMilliseconds = 600, float scale = 1.0f);

// Writes an image as PNG through a temporary file in the same folder, so that a failure never
// leaves a partial file behind.
bool writePng (const juce::Image& image, const juce::File& destination, juce::String& error);
} // namespace brovanta::hosting
