#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace brovanta::render
{
// Everything the command line asks for.
struct Options
{
    juce::File plugin; // none given: the installed bundle (see DefaultBundle.h)
    std::optional<bool> enable, duo;
    std::optional<float> width;
    std::optional<int> colour;
    juce::File stateIn, stateOut, screenshot, demo;
    juce::Array<juce::File> inputs;
    juce::File output;    // single-file mode
    juce::File outFolder; // batch mode (--out-dir)
    juce::File plot, json;
    bool plots = false; // batch mode: one plot per file beside its output
    int block = 512;
    int bits = 32;
    int jobs = 0; // batch workers; 0 = one per core
    float scale = 1.0f;
    double demoSeconds = 8.0;
    double demoRate = 48000.0;
    bool quiet = false;
    bool keepMono = false; // a mono file through the plug-in's mono layout instead of as on a stereo track

    bool isBatch() const { return outFolder != juce::File(); }

    // The report figures are worth computing: they are printed, saved or drawn.
    bool wantsAnalysis() const { return ! quiet || plot != juce::File() || json != juce::File() || plots; }
};

extern const char* const usageText;

// Reads the command line (without the program name); throws Failure with a one-line reason.
Options parseArguments (const juce::StringArray& args);
} // namespace brovanta::render
