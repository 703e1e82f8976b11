// The built Brovanta.vst3 as a DAW meets it, through JUCE's VST3 hosting: parameters, layouts,
// precision, saved state and audio.
#include "EngineOracle.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace
{
namespace hosting = brovanta::hosting;

const juce::File bundle { BROVANTA_VST3_BUNDLE };

std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto instance = hosting::loadVst3 (bundle, rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance != nullptr)
        instance->prepareToPlay (rate, block);
    return instance;
}

juce::AudioBuffer<float> makeNoise (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.8f, 0.8f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));
    return buffer;
}

// Runs `input` through the hosted plug-in in blocks of `block` samples and returns the output.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int block)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        const auto n = std::min (block, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        plugin.processBlock (view, midi);
    }
    return output;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (HostedPlugin, DescriptionAsAScannerSeesIt)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());
    ASSERT_EQ (descriptions.size(), 1);

    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Brovanta");
    EXPECT_EQ (d.manufacturerName, "VARKO-AUDIO");
    EXPECT_EQ (d.version, "2.0.4");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);
}

TEST (HostedPlugin, ParametersAsTheHostListsThem)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 5);

    const struct
    {
        const char* name;
        const char* vstId;
        float defaultValue;
        bool discrete;
    } expected[] = {
        { "Enable", "1343375265", 1.0f, true },
        { "Wide", "808326999", 0.0f, false },
        { "Color", "1427001733", 0.0f, false },
        { "Duo", "95340704", 0.0f, true },
        { "Bypass", nullptr, 0.0f, true },
    };

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getDefaultValue(), expected[i].defaultValue);
        EXPECT_EQ (p->getValue(), expected[i].defaultValue);
        EXPECT_EQ (p->isDiscrete(), expected[i].discrete);

        if (expected[i].vstId != nullptr)
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            ASSERT_NE (hosted, nullptr);
            EXPECT_EQ (hosted->getParameterID(), expected[i].vstId);
        }
    }

    EXPECT_EQ (plugin->getBypassParameter(), params[4]);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST (HostedPlugin, LayoutsAndPrecision)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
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

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }

    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
}

TEST (HostedPlugin, StateMovesBetweenInstances)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    ASSERT_TRUE (hosting::setParameter (*first, "Enable", 0.0f));
    ASSERT_TRUE (hosting::setParameter (*first, "Wide", 0.37f));
    ASSERT_TRUE (hosting::setParameter (*first, "Color", 1.0f));
    ASSERT_TRUE (hosting::setParameter (*first, "Duo", 1.0f));

    juce::MemoryBlock state;
    first->getStateInformation (state);

    // The processor's own blob travels inside the host's state record, untouched.
    const std::string expectedText = R"(<MYPLUGINSETTINGS dbEnable="0" dbMain="0.3700000047683716" dbColor="1.0" dbDuo="1"/>)";
    const auto componentState = [&]
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        juce::MemoryBlock decoded;
        if (xml != nullptr)
            if (auto* component = xml->getChildByName ("IComponent"))
                decoded.fromBase64Encoding (component->getAllSubText());
        return std::string (static_cast<const char*> (decoded.getData()), decoded.getSize());
    }();
    EXPECT_NE (componentState.find (expectedText), std::string::npos) << componentState;

    second->setStateInformation (state.getData(), (int) state.getSize());

    for (auto* name : { "Enable", "Wide", "Color", "Duo" })
        EXPECT_FLOAT_EQ (hosting::findParameter (*second, name)->getValue(), hosting::findParameter (*first, name)->getValue()) << name;
    EXPECT_NEAR (hosting::findParameter (*second, "Wide")->getValue(), 0.37f, 1e-7f);
}

TEST (HostedPlugin, DisabledOrBypassedAudioPassesUntouched)
{
    const struct
    {
        const char* name;
        float enable, bypass;
    } cases[] = {
        { "effect switched off", 0.0f, 0.0f },
        { "host bypass", 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = load (48000.0, 256);
        ASSERT_NE (plugin, nullptr);

        // Settings that would change the sound if processing ran.
        hosting::setParameter (*plugin, "Wide", 1.0f);
        hosting::setParameter (*plugin, "Duo", 1.0f);
        hosting::setParameter (*plugin, "Enable", c.enable);
        plugin->getBypassParameter()->setValueNotifyingHost (c.bypass);

        const auto input = makeNoise (2, 48000, 7);
        EXPECT_TRUE (identical (render (*plugin, input, 256), input));
    }
}

TEST (HostedPlugin, EnabledEffectChangesTheSound)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    hosting::setParameter (*plugin, "Wide", 1.0f);

    const auto input = makeNoise (2, 4800, 8);
    EXPECT_FALSE (identical (render (*plugin, input, 256), input));
}

TEST (HostedPlugin, EditorOpensAtItsFixedSize)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 350);
    EXPECT_EQ (editor->getHeight(), 572);
    EXPECT_FALSE (editor->isResizable());
}

TEST (HostedPlugin, EditorScreenshotShowsThePicture)
{
    const auto folder = juce::File (BROVANTA_SCREENSHOT_DIR);
    folder.createDirectory();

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
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        hosting::setParameter (*plugin, "Wide", s.width);
        hosting::setParameter (*plugin, "Color", s.colour);
        hosting::setParameter (*plugin, "Duo", s.duo);
        hosting::setParameter (*plugin, "Enable", s.enable);

        juce::String error;
        const auto shot = hosting::captureEditor (*plugin, error);
        ASSERT_TRUE (shot.isValid()) << error;
        EXPECT_EQ (shot.getWidth(), 350);
        EXPECT_EQ (shot.getHeight(), 572);

        // The picture is drawn, not a blank window: the bumper's readout window and the logo
        // differ from the body colour.
        std::set<juce::uint32> colours;
        for (int y = 0; y < shot.getHeight(); y += 7)
            for (int x = 0; x < shot.getWidth(); x += 7)
                colours.insert (shot.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 200u);

        EXPECT_TRUE (hosting::writePng (shot, folder.getChildFile (s.file), error)) << error;
    }
}

// The bundle's audio, as a host receives it, against the reference engine: identical floats.
TEST (HostedPlugin, AudioMatchesTheReferenceEngineToTheBit)
{
    const double rate = 48000.0;
    const int block = 480;
    const auto input = makeNoise (2, 24000, 42);

    for (const bool duo : { false, true })
    {
        for (const int colour : { 0, 1, 2 })
        {
            for (const float width : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (juce::String (duo ? "DUO" : "standard") + " colour " + juce::String (colour) + " width " + juce::String (width));
                auto plugin = load (rate, block);
                ASSERT_NE (plugin, nullptr);
                hosting::setParameter (*plugin, "Duo", duo ? 1.0f : 0.0f);
                hosting::setParameter (*plugin, "Color", (float) colour * 0.5f);
                hosting::setParameter (*plugin, "Wide", width);

                const auto hosted = render (*plugin, input, block);

                oracle::OracleEngine reference;
                reference.prepare (rate);
                juce::AudioBuffer<float> expected (input);
                for (int start = 0; start < expected.getNumSamples(); start += block)
                {
                    const auto n = std::min (block, expected.getNumSamples() - start);
                    float* channels[] = { expected.getWritePointer (0, start), expected.getWritePointer (1, start) };
                    reference.processBlock (channels, 2, 2, n, { true, duo, colour }, width, rate);
                }

                EXPECT_TRUE (identical (hosted, expected));
            }
        }
    }
}

TEST (HostedPlugin, MonoLayoutPassesAudioThrough)
{
    auto plugin = load (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->releaseResources();
    ASSERT_TRUE (hosting::setMainLayout (*plugin, 1));
    plugin->prepareToPlay (44100.0, 256);
    hosting::setParameter (*plugin, "Wide", 1.0f);
    hosting::setParameter (*plugin, "Duo", 1.0f);

    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 1);

    const auto input = makeNoise (1, 44100, 3);
    EXPECT_TRUE (identical (render (*plugin, input, 256), input));
}
