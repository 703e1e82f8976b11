// Brovanta next to a stranger with the same names. Some hosts and bridges load plug-ins into the
// process's global scope (RTLD_GLOBAL), and a user may preload a library; a bundle that exported
// its own functions and data would then bind its calls to whatever loaded first under those names.
// A child of this test program first loads a library that defines our engine's routines and our
// embedded pictures with other behaviour into the global scope, then loads each bundle as a host
// does: its audio must still equal the reference engine to the bit, and its editor must draw the
// same picture as in a child without that library.
#include "AudioComparison.h"
#include "ChildPrograms.h"
#include "EditorOnScreen.h"
#include "HostedBundle.h"
#include "NoiseBuffer.h"
#include "Parameters.h"
#include "PixelDifferences.h"
#include "ReferenceRender.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
namespace hosting = brovanta::hosting;
namespace parameters = brovanta::parameters;
using brovanta::testing::comparePictures;
using brovanta::testing::identical;
using brovanta::testing::noiseBuffer;
using brovanta::testing::renderInBlocks;

// Where a child writes its editor pictures, one PNG per format.
constexpr const char* picturesVariable = "BROVANTA_NAMESAKE_PICTURES";

const struct
{
    const char* name;
    juce::File bundle;
} formats[] = {
    { "VST3", brovanta::testing::vst3Bundle },
    { "LV2", brovanta::testing::lv2Bundle },
};

// The bundle's audio in both modes against the reference engine, then its editor's picture.
TEST (DISABLED_NamesakeChild, EachBundleSoundsAndDrawsAsItsOwn)
{
    const auto pictures = juce::File (juce::SystemStats::getEnvironmentVariable (picturesVariable, {}));
    ASSERT_TRUE (pictures.isDirectory());

    const double rate = 48000.0;
    const int block = 256;
    const auto input = noiseBuffer (2, 9600, 7);
    juce::Image firstPicture;

    for (const auto& format : formats)
    {
        for (const bool duo : { false, true })
        {
            SCOPED_TRACE (juce::String (format.name) + (duo ? " DUO" : " standard"));
            juce::String error;
            auto plugin = hosting::loadPlugin (format.bundle, rate, block, error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->prepareToPlay (rate, block);
            hosting::setParameter (*plugin, parameters::duo.name, duo ? 1.0f : 0.0f);
            hosting::setParameter (*plugin, parameters::colour.name, parameters::normalisedColour (1));
            hosting::setParameter (*plugin, parameters::width.name, 0.6f);

            const auto hosted = renderInBlocks (*plugin, input, block);

            EXPECT_TRUE (identical (hosted, brovanta::testing::referenceRender (input, block, rate, { true, duo, 1 }, 0.6f)));
        }

        SCOPED_TRACE (juce::String (format.name) + " editor");
        juce::String error;
        auto plugin = hosting::loadPlugin (format.bundle, rate, block, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (rate, block);
        hosting::setParameter (*plugin, parameters::width.name, 0.5f);
        hosting::setParameter (*plugin, parameters::colour.name, parameters::normalisedColour (1));
        hosting::setParameter (*plugin, parameters::duo.name, 1.0f);

        // An LV2 plug-in takes control values with the next block, as a running transport gives
        // them; until then its editor may show either the old values or the new.
        juce::AudioBuffer<float> silence (2, block);
        silence.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (silence, midi);

        const hosting::EditorOnScreen window (*plugin, 1.0f, error);
        ASSERT_TRUE (window.isOpen()) << error;
        hosting::EditorOnScreen::settle (1500);
        auto shot = window.captureWhenDrawn (error);
        ASSERT_TRUE (shot.isValid()) << error;
        EXPECT_TRUE (error.isEmpty()) << "the picture did not settle: " << error;

        // Both formats run the same editor at the same values. A slow machine may show the
        // second one's values late, but a window that never catches up is a fault.
        if (! firstPicture.isValid())
        {
            firstPicture = shot;
        }
        else
        {
            const auto lookedFirst = juce::Time::getMillisecondCounter();
            auto differences = comparePictures (shot, firstPicture);
            int looks = 1;

            for (; differences.count > 0 && juce::Time::getMillisecondCounter() - lookedFirst < 5000; ++looks)
            {
                std::cout << format.name << ", look " << looks << ": " << differences.toString() << std::endl;
                hosting::EditorOnScreen::settle (250);
                shot = window.captureWhenDrawn (error);
                differences = comparePictures (shot, firstPicture);
            }

            EXPECT_EQ (differences.count, 0) << "against " << formats[0].name << "'s picture in the same process, " << differences.toString();
        }

        EXPECT_TRUE (hosting::writePng (shot, pictures.getChildFile (juce::String (format.name) + ".png"), error)) << error;
    }
}

struct ChildResult
{
    brovanta::testing::ProgramRun run;
    juce::Image pictures[2];
};

// Runs the child on a display of its own, with `globalLibrary` loaded first when it is not empty.
ChildResult runChild (const juce::File& folder, const juce::String& globalLibrary)
{
    folder.createDirectory();
    juce::StringArray settings { juce::String (picturesVariable) + "=" + folder.getFullPathName() };
    if (globalLibrary.isNotEmpty())
        settings.add ("BROVANTA_TEST_GLOBAL_LIBRARY=" + globalLibrary);

    ChildResult result;
    result.run = brovanta::testing::runToEnd (brovanta::testing::onOwnDisplay (
        brovanta::testing::withEnvironment (settings, brovanta::testing::thisTestProgram ("DISABLED_NamesakeChild.*"))), 300000);

    for (size_t i = 0; i < std::size (formats); ++i)
        result.pictures[i] = juce::ImageFileFormat::loadFrom (folder.getChildFile (juce::String (formats[i].name) + ".png"));

    return result;
}

TEST (Namesake, ALibraryWithOurNamesLoadedFirstChangesNeitherSoundNorPicture)
{
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();

    const auto alone = runChild (folder.getChildFile ("alone"), {});
    ASSERT_TRUE (alone.run.succeeded()) << "exit code " << alone.run.exitCode << "\n" << alone.run.output;

    const auto withNamesake = runChild (folder.getChildFile ("namesake"), BROVANTA_NAMESAKE_LIBRARY);
    EXPECT_TRUE (withNamesake.run.succeeded()) << "exit code " << withNamesake.run.exitCode << "\n" << withNamesake.run.output;

    bool allSame = true;

    for (size_t i = 0; i < std::size (formats); ++i)
    {
        const auto differences = comparePictures (withNamesake.pictures[i], alone.pictures[i]);
        EXPECT_EQ (differences.count, 0) << formats[i].name << ": the editor draws another picture; " << differences.toString();
        allSame = allSame && differences.count == 0;
    }

    if (allSame)
        folder.deleteRecursively();
    else
        std::cout << "both runs' pictures are kept in " << folder.getFullPathName() << "\nalone:\n"
                  << alone.run.output << "\nwith the namesake:\n" << withNamesake.run.output << std::endl;
}
} // namespace
