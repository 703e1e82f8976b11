#pragma once

#include "Correlation.h"
#include "Loudness.h"
#include "Spectrum.h"
#include "StereoAnalysis.h"
#include "Vectorscope.h"

namespace brovanta::render
{
// Everything the report and the plot show about one signal (the input or the output).
struct SignalAnalysis
{
    StereoFigures levels;
    LoudnessFigures loudness;
    CorrelationTrace correlation;
    VectorscopePoints scope;
    BandLevels mid, side; // 1/6-octave bands
    BandLevels foldDown;  // the mono fold-down (L + R) / 2, in 1/12-octave bands
};

// Analyses one signal. With `parallel`, the loudness meters run on threads of their own beside the rest.
SignalAnalysis analyseSignal (const juce::AudioBuffer<float>& audio, double sampleRate, bool parallel);

// What the render changed.
struct Comparison
{
    double loudnessChangeLu, foldDownChangeLu, truePeakChangeDb;
    std::vector<double> foldDownDifferenceDb; // output minus input, per fold-down band
    double worstFoldDownLossDb;               // lowest difference over bands that carry the input (NaN if none)
    double worstFoldDownLossHz;
};

Comparison compare (const SignalAnalysis& input, const SignalAnalysis& output);

// One rendered file, as reported.
struct FileReport
{
    juce::File input, output, plugin;
    juce::String settings;
    double sampleRate = 0.0, seconds = 0.0;
    double renderSeconds = 0.0;   // the plug-in's processing alone
    double analysedSeconds = 0.0; // processing and analysis, from the first block to the last figure
    int fileChannels = 0;         // in the input file
    int channels = 0, block = 0;  // rendered and written: a mono file is rendered in stereo unless kept mono
    SignalAnalysis in, out;
    Comparison change;
};
} // namespace brovanta::render
