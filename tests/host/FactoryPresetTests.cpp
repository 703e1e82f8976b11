// The factory presets as hosts meet them: the .vstpreset files beside the VST3 bundle (read and
// written by the VST3 SDK's own preset-file code, through JUCE's hosting) and the presets inside
// the LV2 bundle (found by lilv, as JUCE's LV2 hosting lists them), each against the one table.
#include "AudioComparison.h"
#include "ChildPrograms.h"
#include "EditorOnScreen.h"
#include "FactoryPresets.h"
#include "HostedBundle.h"
#include "NoiseBuffer.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace
{
namespace hosting = brovanta::hosting;
namespace parameters = brovanta::parameters;
using brovanta::presets::FactoryPreset;
using brovanta::testing::arguments;
using brovanta::testing::runToEnd;
using brovanta::testing::withEnvironment;

const juce::File vst3Presets { juce::String (brovanta::testing::vst3PresetsUnderTest()) };

juce::String presetName (const FactoryPreset& preset)
{
    return juce::String (preset.name);
}

juce::File vstPresetFile (const FactoryPreset& preset)
{
    return vst3Presets.getChildFile (presetName (preset) + ".vstpreset");
}

// The host's normalised value of each of the four parameters for a preset, in the table's order.
std::array<float, 4> normalisedValues (const FactoryPreset& preset)
{
    return { 1.0f, preset.width, parameters::normalisedColour (preset.colour), preset.duo ? 1.0f : 0.0f };
}

void setByHand (juce::AudioProcessor& plugin, const FactoryPreset& preset)
{
    const auto values = normalisedValues (preset);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE (hosting::setParameter (plugin, parameters::all[i].name, values[i]));
}

// Settings no preset has, so that loading a preset has to change every parameter.
void setAwayFromEveryPreset (juce::AudioProcessor& plugin)
{
    ASSERT_TRUE (hosting::setParameter (plugin, parameters::enable.name, 0.0f));
    ASSERT_TRUE (hosting::setParameter (plugin, parameters::width.name, 0.613f));
    ASSERT_TRUE (hosting::setParameter (plugin, parameters::colour.name, 0.5f));
    ASSERT_TRUE (hosting::setParameter (plugin, parameters::duo.name, 1.0f));
}

void expectPresetValues (juce::AudioProcessor& plugin, const FactoryPreset& preset)
{
    const auto values = normalisedValues (preset);
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = hosting::findParameter (plugin, parameters::all[i].name);
        ASSERT_NE (parameter, nullptr) << parameters::all[i].name;
        EXPECT_NEAR (parameter->getValue(), values[i], 1e-6f) << parameters::all[i].name;
    }
}

// The VST3 SDK's preset-file code in JUCE's hosting: the file a host writes for the plug-in's
// current state, and loading a file into the plug-in.
struct Vst3PresetAccess final : juce::ExtensionsVisitor
{
    const juce::MemoryBlock* toLoad = nullptr;
    juce::MemoryBlock saved;
    bool loaded = false, isVst3 = false;

    void visitVST3Client (const VST3Client& client) override
    {
        isVst3 = true;
        if (toLoad != nullptr)
            loaded = client.setPreset (*toLoad);
        else
            saved = client.getPreset();
    }
};

juce::MemoryBlock presetFileAsAHostWritesIt (juce::AudioPluginInstance& plugin)
{
    Vst3PresetAccess access;
    plugin.getExtensions (access);
    EXPECT_TRUE (access.isVst3);
    return access.saved;
}

bool loadPresetFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    Vst3PresetAccess access;
    access.toLoad = &file;
    plugin.getExtensions (access);
    return access.loaded;
}

// An LV2 host hands its parameter changes to the plug-in in the next run, and the plug-in reports
// its own changes (a preset's values) in its next run, which the host takes in on its message thread.
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Where two byte strings first differ, for a failure message (their common length when one is a
// prefix of the other).
size_t firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto length = std::min (a.getSize(), b.getSize());
    size_t i = 0;
    while (i < length && a[i] == b[i])
        ++i;
    return i;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin)
{
    return brovanta::testing::renderInBlocks (plugin, brovanta::testing::noiseBuffer (2, 4800, 27), 512);
}
} // namespace

TEST (FactoryPresets, EveryPresetHasItsOwnNameAndSymbolAndValuesThePluginCanTake)
{
    std::set<std::string> names, symbols;

    for (const auto& preset : brovanta::presets::all)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (names.insert (preset.name).second) << "two presets share the name";
        EXPECT_TRUE (symbols.insert (preset.symbol).second) << "two presets share the symbol";
        EXPECT_FALSE (presetName (preset).trim().isEmpty());
        EXPECT_TRUE (juce::String (preset.symbol).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"));
        EXPECT_GE (preset.width, parameters::width.minimum);
        EXPECT_LE (preset.width, parameters::width.maximum);
        EXPECT_NEAR (std::round (preset.width / parameters::width.step) * parameters::width.step, preset.width, 1e-6f)
            << "the width lies between the parameter's steps";
        EXPECT_GE (preset.colour, 0);
        EXPECT_LE (preset.colour, 2);
    }
}

// Each file is exactly what the VST3 SDK's preset writer makes from the built plug-in set to the
// preset's values by hand: the header with the processor's class ID, the component state as the
// plug-in's VST3 client saves it, the (empty) controller state and the chunk list.
TEST (FactoryPresets, EachVst3FileIsWhatTheSdkWritesForThePluginSetByHand)
{
    juce::StringArray expectedFiles, foundFiles;
    for (const auto& preset : brovanta::presets::all)
        expectedFiles.add (presetName (preset) + ".vstpreset");
    for (const auto& file : vst3Presets.findChildFiles (juce::File::findFilesAndDirectories, false))
        foundFiles.add (file.getFileName());
    expectedFiles.sort (false);
    foundFiles.sort (false);
    EXPECT_EQ (foundFiles.joinIntoString (", "), expectedFiles.joinIntoString (", ")) << "in " << vst3Presets.getFullPathName();

    for (const auto& preset : brovanta::presets::all)
    {
        SCOPED_TRACE (preset.name);
        auto plugin = brovanta::testing::loadPrepared();
        ASSERT_NE (plugin, nullptr);
        setByHand (*plugin, preset);

        const auto written = presetFileAsAHostWritesIt (*plugin);
        ASSERT_FALSE (written.isEmpty());

        juce::MemoryBlock file;
        ASSERT_TRUE (vstPresetFile (preset).loadFileAsData (file)) << vstPresetFile (preset).getFullPathName();
        EXPECT_TRUE (file == written) << "the file (" << file.getSize() << " bytes) differs from the SDK's ("
                                      << written.getSize() << " bytes) from byte " << firstDifference (file, written);
    }
}

// Loaded through the VST3 SDK's preset reader into a plug-in set otherwise, each file gives the
// four values of its row, and the plug-in then sounds exactly as when set to them by hand.
TEST (FactoryPresets, EachVst3FileLoadsItsValuesAndSound)
{
    for (const auto& preset : brovanta::presets::all)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (vstPresetFile (preset).loadFileAsData (file)) << vstPresetFile (preset).getFullPathName();

        auto loaded = brovanta::testing::loadPrepared();
        auto byHand = brovanta::testing::loadPrepared();
        ASSERT_NE (loaded, nullptr);
        ASSERT_NE (byHand, nullptr);

        setAwayFromEveryPreset (*loaded);
        ASSERT_TRUE (loadPresetFile (*loaded, file));
        // The plug-in tells the host of the new values on the host's next message-loop turn, not
        // from inside the call that hands it the state (a host may hold a lock there).
        hosting::EditorOnScreen::settle (100);
        expectPresetValues (*loaded, preset);

        setByHand (*byHand, preset);
        EXPECT_TRUE (brovanta::testing::identical (render (*loaded), render (*byHand)));
    }
}

// lilv finds the LV2 bundle's presets (JUCE's LV2 hosting offers them as the plug-in's programs):
// one for each row, by its name, no nameless one, and each loads the four values of its row.
TEST (FactoryPresets, TheLv2BundleListsEachPresetByNameAndLoadsItsValues)
{
    juce::String error;
    auto plugin = hosting::loadLv2 (brovanta::testing::lv2Bundle, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);

    juce::StringArray expected, listed;
    for (const auto& preset : brovanta::presets::all)
        expected.add (presetName (preset));
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        listed.add (plugin->getProgramName (i));
    expected.sort (false);
    auto sortedListed = listed;
    sortedListed.sort (false);
    ASSERT_EQ (sortedListed.joinIntoString (", "), expected.joinIntoString (", "));

    for (const auto& preset : brovanta::presets::all)
    {
        SCOPED_TRACE (preset.name);
        setAwayFromEveryPreset (*plugin);
        runOneBlock (*plugin);
        plugin->setCurrentProgram (listed.indexOf (presetName (preset)));
        runOneBlock (*plugin);
        expectPresetValues (*plugin, preset);
    }
}

// The LV2 bundle's metadata, checked by the LV2 project's own validator against the installed
// LV2 schemas: no error in any of the bundle's files (presets.ttl among them).
TEST (Lv2Metadata, TheBundleValidatesWithoutErrors)
{
    auto command = arguments ({ "lv2_validate" });
    const auto files = brovanta::testing::lv2Bundle.findChildFiles (juce::File::findFiles, false, "*.ttl");
    ASSERT_GE (files.size(), 4) << "manifest, dsp, ui and presets";
    for (const auto& file : files)
        command.add (file.getFullPathName());

    const auto run = runToEnd (command);
    ASSERT_TRUE (run.started && run.finished) << run.output;
    EXPECT_TRUE (run.output.contains ("Found 0 errors among")) << run.output.fromFirstOccurrenceOf ("error:", true, false);
}

// lv2info, reading only the bundle under test, lists the plug-in's presets by their labels: the
// eight of the table and no blank one.
TEST (Lv2Metadata, Lv2infoListsTheFactoryPresets)
{
    const auto run = runToEnd (withEnvironment ({ "LV2_PATH=" + brovanta::testing::lv2Bundle.getParentDirectory().getFullPathName() },
                                                arguments ({ "lv2info", "urn:varko-audio:brovanta" })));
    ASSERT_TRUE (run.succeeded()) << run.output;

    const auto presetLines = juce::StringArray::fromLines (run.output.fromFirstOccurrenceOf ("\tPresets:", false, false));
    juce::StringArray listed, expected;
    for (const auto& line : presetLines)
        if (line.startsWith ("\t "))
            listed.add (line.trim());
    for (const auto& preset : brovanta::presets::all)
        expected.add (presetName (preset));
    listed.sort (false);
    expected.sort (false);
    EXPECT_EQ (listed.joinIntoString (", "), expected.joinIntoString (", ")) << run.output;
}
