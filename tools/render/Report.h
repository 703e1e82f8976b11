#pragma once

#include "Analysis.h"

namespace brovanta::render
{
// How the file's channels went through the plug-in: "stereo", "mono, rendered in stereo" (as on a
// stereo track) or "mono, kept mono".
juce::String describeLayout (const FileReport& report);

// The full report of one render, as printed after a single-file render.
juce::String describeReport (const FileReport& report);

// The one-line summary of a file in batch mode.
juce::String summariseReport (const FileReport& report);

// The report as a JSON object: figures of input and output, what changed, the band levels of
// the spectra and the fold-down, and the correlation over time.
juce::var reportToJson (const FileReport& report);
} // namespace brovanta::render
