#pragma once

#include "Analysis.h"
#include "Options.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace brovanta::render
{
// Renders the audio of one file (read from `input`) with a plug-in instance and writes the output
// WAV (and the plot, unless `plot` is empty); a mono file is rendered and written in stereo, the
// same signal in both channels, unless options.keepMono. With `analysis`, both signals are
// analysed. `parallel` lets the analysis use a second thread. Throws Failure with a one-line
// reason; a failure leaves no output file.
FileReport renderFile (juce::AudioPluginInstance& plugin, const Options& options, const juce::AudioBuffer<float>& fileAudio, double sampleRate,
                       const juce::File& input, const juce::File& output, const juce::File& plot, bool analysis, bool parallel,
                       const std::function<void (double)>& progress);

// Draws the report's plot into a PNG; throws Failure.
void writePlot (const FileReport& report, const juce::File& file);

// Writes a picture as PNG, atomically; throws Failure.
void writePng (const juce::Image& picture, const juce::File& file);

// The single-file command: INPUT OUTPUT with the report printed and the plot and JSON saved.
int renderSingleFile (const Options& options);
} // namespace brovanta::render
