#pragma once

// What the renderer's tests share: running brovanta-render as a user does, writing and reading
// WAV files in a scratch folder, the hosted plug-in's own render to compare with, and the JSON
// report's numbers.
#include "AudioComparison.h"
#include "HostedBundle.h"
#include "HostedPlugin.h"
#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <random>

namespace brovanta::testing
{
// The renderer built with the tests, unless BROVANTA_TEST_RENDER_TOOL names another (an installed one).
inline const juce::File renderTool{ juce::String (underTest ("BROVANTA_TEST_RENDER_TOOL", BROVANTA_RENDER_TOOL)) };

struct RunResult
{
    int exitCode;
    juce::String output; // stdout and stderr together
};

// Runs a command (the program first) and collects what it prints.
inline RunResult runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + command[0] };

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

inline RunResult runRenderTool (juce::StringArray args)
{
    args.insert (0, renderTool.getFullPathName());
    return runCommand (args);
}

inline void writeWav (const juce::File& destination, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
{
    destination.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (destination.createOutputStream().release(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> readWav (const juce::File& source, double* rate = nullptr, unsigned* bits = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (source.createInputStream().release(), true));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    if (bits != nullptr)
        *bits = reader->bitsPerSample;
    return audio;
}

// Gaussian noise with a little stereo structure (a common part and a smaller part per channel).
inline juce::AudioBuffer<float> correlatedNoise (int channels, int samples, unsigned seed = 1)
{
    juce::AudioBuffer<float> audio (channels, samples);
    std::mt19937 rng (seed);
    std::normal_distribution<float> dist (0.0f, 0.2f);
    for (int i = 0; i < samples; ++i)
    {
        const auto common = dist (rng);
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, juce::jlimit (-1.0f, 1.0f, common + 0.3f * dist (rng)));
    }
    return audio;
}

// What the hosted plug-in itself gives for the input, in the same blocks.
inline juce::AudioBuffer<float> hostedRender (const juce::File& bundle, const juce::AudioBuffer<float>& input, double rate, int block,
                                              float width, int colour, bool duo)
{
    juce::String error;
    auto plugin = hosting::loadPlugin (bundle, rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return {};

    EXPECT_TRUE (hosting::setMainLayout (*plugin, input.getNumChannels()));
    hosting::setParameter (*plugin, parameters::width.name, width);
    hosting::setParameter (*plugin, parameters::colour.name, parameters::normalisedColour (colour));
    hosting::setParameter (*plugin, parameters::duo.name, duo ? 1.0f : 0.0f);
    plugin->prepareToPlay (rate, block);
    return renderInBlocks (*plugin, input, block);
}

// A scratch folder per test.
class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("brovanta-render-test");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Every file and folder under `where` (default: the scratch folder), as relative paths.
    juce::StringArray filesInFolder (const juce::File& where = {}) const
    {
        const auto root = where == juce::File() ? folder : where;
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (root));
        names.sort (false);
        return names;
    }

    // The JSON report the tool saved, or a failure.
    juce::var readJson (const juce::File& source) const
    {
        const auto parsed = juce::JSON::parse (source.loadFileAsString());
        EXPECT_TRUE (parsed.isObject() || parsed.isArray()) << source.getFullPathName();
        return parsed;
    }

    juce::File folder;
};

// A number of the report; NaN where the report says null (silence, nothing to measure).
inline double figure (const juce::var& object, const char* path)
{
    auto value = object;
    for (const auto& part : juce::StringArray::fromTokens (path, ".", {}))
        value = value[juce::Identifier (part)];
    return value.isVoid() || ! (value.isDouble() || value.isInt() || value.isInt64()) ? std::numeric_limits<double>::quiet_NaN() : (double) value;
}
} // namespace brovanta::testing
