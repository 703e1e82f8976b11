// The built Brovanta.vst3 as a DAW meets it, through JUCE's VST3 hosting: parameters, layouts,
// precision, saved state and audio.
#include "AudioComparison.h"
#include "HostedBundle.h"
#include "NoiseBuffer.h"
#include "Parameters.h"
#include "ReferenceRender.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
namespace hosting = brovanta::hosting;
namespace parameters = brovanta::parameters;
using brovanta::testing::identical;
using brovanta::testing::loadPrepared;
using brovanta::testing::noiseBuffer;
using brovanta::testing::renderInBlocks;
} // namespace

// Runs the scan a host performs on a bundle path. Exactly one description is expected, so a bundle
// that exposed a second plug-in type would fail here.
TEST (HostedPlugin, DescriptionAsAScannerSeesIt)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, brovanta::testing::vst3Bundle.getFullPathName());
    ASSERT_EQ (descriptions.size(), 1);

    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Brovanta");
    EXPECT_EQ (d.manufacturerName, "VARKO-AUDIO");
    EXPECT_EQ (d.version, BROVANTA_VERSION_STRING);
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);
}

TEST (HostedPlugin, ParametersAsTheHostListsThem)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    // Four of the plug-in's own parameters plus a bypass, in that order; the loop below indexes
    // them by position.
    ASSERT_EQ (params.size(), 5);

    // The VST3 IDs are the hashes of the ID strings (h = 31 h + c, top bit cleared): what a host's
    // saved automation refers to.
    const struct
    {
        const char* name;
        const char* vstId;
        float defaultValue;
        bool discrete;
    } expected[] = {
        { parameters::enable.name, "1343375265", 1.0f, true },
        { parameters::width.name, "808326999", 0.0f, false },
        { parameters::colour.name, "1427001733", 0.0f, false },
        { parameters::duo.name, "95340704", 0.0f, true },
        { "Bypass", nullptr, 0.0f, true },
    };

    // For each parameter, the default and the current value must both match the table, so a
    // freshly loaded instance sits at its defaults.
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getDefaultValue(), expected[i].defaultValue);
        EXPECT_EQ (p->getValue(), expected[i].defaultValue);
        EXPECT_EQ (p->isDiscrete(), expected[i].discrete);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_TRUE (p->getLabel().isEmpty()) << "no unit is shown next to any value";

        // Bypass has no expected ID in the table, so only the four plug-in parameters have their
        // IDs checked against the hash strings.
        if (expected[i].vstId != nullptr)
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            ASSERT_NE (hosted, nullptr);
            EXPECT_EQ (hosted->getParameterID(), expected[i].vstId);
        }
    }

    // The processor offers no bypass of its own, so the host gets the client's.
    EXPECT_EQ (plugin->getBypassParameter(), params[4]);
    // Stereo in and out, with no latency, no tail and no MIDI in either direction.
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST (HostedPlugin, LayoutsAndPrecision)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    // The layouts are queried while the plug-in is not prepared, which is the state in which a
    // host negotiates them.
    plugin->releaseResources();

    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    // Only matching mono or stereo pairs are accepted; for example, mono in with stereo out
    // returns false, as do both surround layouts.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }

    // A host that asks for 64-bit processing is told no.
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
}

TEST (HostedPlugin, StateMovesBetweenInstances)
{
    auto first = loadPrepared();
    auto second = loadPrepared();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Every parameter is moved off its default, so each value has to travel through the state for
    // the comparison below to pass.
    ASSERT_TRUE (hosting::setParameter (*first, parameters::enable.name, 0.0f));
    ASSERT_TRUE (hosting::setParameter (*first, parameters::width.name, 0.37f));
    ASSERT_TRUE (hosting::setParameter (*first, parameters::colour.name, 1.0f));
    ASSERT_TRUE (hosting::setParameter (*first, parameters::duo.name, 1.0f));

    juce::MemoryBlock state;
    // getStateInformation gives the host's whole record. It is XML in JUCE's binary wrapper, and
    // its IComponent element holds the processor's own state as base64.
    first->getStateInformation (state);

    // The processor's own blob travels inside the host's state record, untouched.
    const std::string expectedText = R"(<MYPLUGINSETTINGS dbEnable="0" dbMain="0.3700000047683716" dbColor="1.0" dbDuo="1"/>)";
    // getXmlFromBinary undoes the binary wrapper, and the IComponent child's text is decoded from
    // base64. If any piece is missing, decoded stays empty, so the find below fails and prints an
    // empty string.
    const auto componentState = [&]
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        juce::MemoryBlock decoded;
        if (xml != nullptr)
            if (auto* component = xml->getChildByName ("IComponent"))
                decoded.fromBase64Encoding (component->getAllSubText());
        return std::string (static_cast<const char*> (decoded.getData()), decoded.getSize());
    }();
    // find is used instead of equality because the processor's XML sits inside the decoded bytes.
    // Width 0.37 appears as the double nearest float 0.37.
    EXPECT_NE (componentState.find (expectedText), std::string::npos) << componentState;

    // Loads the record into a second instance. The loop compares each value against the first
    // instance, and the final check ties width back to 0.37 within 1e-7, so any rounding on the
    // way would show.
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& parameter : parameters::all)
        EXPECT_FLOAT_EQ (hosting::findParameter (*second, parameter.name)->getValue(), hosting::findParameter (*first, parameter.name)->getValue()) << parameter.name;
    EXPECT_NEAR (hosting::findParameter (*second, parameters::width.name)->getValue(), 0.37f, 1e-7f);
}

// Which settings leave the audio untouched: switching the effect off, the host's bypass and a mono
// layout (the engine widens only stereo) pass it sample for sample, even with settings that would
// change the sound; with the effect on in stereo, the sound changes.
TEST (HostedPlugin, AudioPassesUntouchedWhenOffBypassedOrMono)
{
    // Every case sets width 1 and DUO on, settings that change the sound. Only the enable switch,
    // the bypass or the channel count can then explain untouched output.
    const struct
    {
        const char* name;
        int channels;
        float enable, bypass;
        bool untouched;
    } cases[] = {
        { "effect switched off", 2, 0.0f, 0.0f, true },
        { "host bypass", 2, 1.0f, 1.0f, true },
        { "mono layout", 1, 1.0f, 0.0f, true },
        { "effect on in stereo", 2, 1.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int block = 256;
        // A fresh instance per case, at 44.1 kHz with 256-sample blocks. identical requires
        // sample-for-sample equality with the input.
        auto plugin = loadPrepared (44100.0, block);
        ASSERT_NE (plugin, nullptr);

        // The mono layout is set between releaseResources and prepareToPlay. The test then
        // confirms the host really has one channel in and one out before rendering.
        if (c.channels == 1)
        {
            plugin->releaseResources();
            ASSERT_TRUE (hosting::setMainLayout (*plugin, 1));
            plugin->prepareToPlay (44100.0, block);
            ASSERT_EQ (plugin->getMainBusNumInputChannels(), 1);
            ASSERT_EQ (plugin->getMainBusNumOutputChannels(), 1);
        }

        // In DUO mode even a plain copy of a channel in both inputs would change.
        hosting::setParameter (*plugin, parameters::width.name, 1.0f);
        hosting::setParameter (*plugin, parameters::duo.name, 1.0f);
        hosting::setParameter (*plugin, parameters::enable.name, c.enable);
        plugin->getBypassParameter()->setValueNotifyingHost (c.bypass);

        // 44100 frames, one second at this rate, in the case's channel count. The comparison must
        // match the case's untouched flag, so the stereo case with the effect on must differ from
        // its input.
        const auto input = noiseBuffer (c.channels, 44100, 7);
        EXPECT_EQ (identical (renderInBlocks (*plugin, input, block), input), c.untouched);
    }
}

TEST (HostedPlugin, EditorOpensAtItsFixedSize)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    // createEditorIfNeeded returns an editor that the unique_ptr owns and deletes when the test
    // ends.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The editor is 350 by 572 pixels and not resizable, so a host can size its window from the
    // first size it reads.
    EXPECT_EQ (editor->getWidth(), 350);
    EXPECT_EQ (editor->getHeight(), 572);
    EXPECT_FALSE (editor->isResizable());
}

TEST (HostedPlugin, EditorScreenshotShowsThePicture)
{
    // The directory comes from the build. createDirectory succeeds as well when the folder already
    // exists, so repeated runs overwrite the same files.
    const auto folder = juce::File (BROVANTA_SCREENSHOT_DIR);
    folder.createDirectory();

    // Three settings covering width 0, 0.5 and 1, DUO on once and the effect off once. The file
    // names record which settings produced each picture.
    const struct
    {
        const char* file;
        float width, colour, duo, enable;
    } settings[] = {
        { "editor-width0-colour0.png", 0.0f, 0.0f, 0.0f, 1.0f },
        { "editor-width50-colour1-duo.png", 0.5f, 0.5f, 1.0f, 1.0f },
        { "editor-width100-colour2-off.png", 1.0f, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.file);
        auto plugin = loadPrepared();
        ASSERT_NE (plugin, nullptr);
        hosting::setParameter (*plugin, parameters::width.name, s.width);
        hosting::setParameter (*plugin, parameters::colour.name, s.colour);
        hosting::setParameter (*plugin, parameters::duo.name, s.duo);
        hosting::setParameter (*plugin, parameters::enable.name, s.enable);

        juce::String error;
        const auto shot = hosting::captureEditor (*plugin, error);
        // The capture must be a valid image at the editor's full size; otherwise the error text
        // from captureEditor is printed.
        ASSERT_TRUE (shot.isValid()) << error;
        EXPECT_EQ (shot.getWidth(), 350);
        EXPECT_EQ (shot.getHeight(), 572);

        // The picture is drawn, not a blank window: the bumper's readout window and the logo
        // differ from the body colour.
        std::set<juce::uint32> colours;
        // Samples every seventh pixel in each direction, 50 by 82 points for 350 by 572, and
        // counts the distinct ARGB values. More than 200 rules out a flat or nearly flat window.
        for (int y = 0; y < shot.getHeight(); y += 7)
            for (int x = 0; x < shot.getWidth(); x += 7)
                colours.insert (shot.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 200u);

        // The PNG is written even when the colour count fails, so the picture can be inspected.
        EXPECT_TRUE (hosting::writePng (shot, folder.getChildFile (s.file), error)) << error;
    }
}

// The bundle's audio, as a host receives it, against the reference engine: identical floats.
TEST (HostedPlugin, AudioMatchesTheReferenceEngineToTheBit)
{
    // Half a second of stereo noise at 48 kHz (24000 frames), processed in blocks of 480 samples,
    // 10 ms each.
    const double rate = 48000.0;
    const int block = 480;
    const auto input = noiseBuffer (2, 24000, 42);

    // Eighteen combinations: both modes, all three colours, and width at 0, 0.5 and 1. Each
    // combination gets a fresh instance, so no state carries over from one run to the next.
    for (const bool duo : { false, true })
    {
        for (const int colour : { 0, 1, 2 })
        {
            for (const float width : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (juce::String (duo ? "DUO" : "standard") + " colour " + juce::String (colour) + " width " + juce::String (width));
                auto plugin = loadPrepared (rate, block);
                ASSERT_NE (plugin, nullptr);
                hosting::setParameter (*plugin, parameters::duo.name, duo ? 1.0f : 0.0f);
                // The colour index is converted to the normalised value the host parameter takes.
                hosting::setParameter (*plugin, parameters::colour.name, parameters::normalisedColour (colour));
                hosting::setParameter (*plugin, parameters::width.name, width);

                const auto hosted = renderInBlocks (*plugin, input, block);

                // The reference renders the same input with the same block size and rate, the
                // effect enabled, and the loop's duo, colour and width. identical demands every
                // float be equal, so the block size must match the hosted run.
                EXPECT_TRUE (identical (hosted, brovanta::testing::referenceRender (input, block, rate, { true, duo, colour }, width)));
            }
        }
    }
}
