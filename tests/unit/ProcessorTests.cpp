// The processor as the plug-in client sees it: identity, parameters, layouts and programs.
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout with one input bus and one output bus, the shape of the processor's single main
// bus pair, so each case below asks about exactly one pair of input and output sets.
Layout makeLayout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

// Checks the fixed answers a host reads: the name, a tail of zero seconds, no MIDI in or out, an
// editor, and one bus each way named Input and Output whose default layout is stereo.
TEST (Processor, IdentityAndHostAnswers)
{
    BrovantaAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Brovanta");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    // The bool selects the direction: true counts input buses and false counts output buses.
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

// There is only one program, so every index, in range or not, leaves the current program at 0.
// Renaming stores nothing, and every name reads back empty.
TEST (Processor, ProgramsAreOneUnnamedProgram)
{
    BrovantaAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // -1 and 7 lie outside any program list, and 1 is one past the single program. All three must
    // be handled like 0.
    for (auto index : { -1, 0, 1, 7 })
    {
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "renamed");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
    }
}

// The check compares channel sets, not counts. Two discrete channels have the same count as stereo
// and are still refused. Also refused are 5.1, LCR, disabled buses and any pair whose input and
// output sets differ.
TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
        { Set::stereo(), Set::discreteChannels (2), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    BrovantaAudioProcessor processor;

    for (const auto& c : cases)
    {
        // Labels each failing case with the descriptions of its input and output sets.
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted);
    }

    // A layout with no buses at all is refused too.
    Layout noBuses;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noBuses));

    // A refused layout leaves the current one in place.
    EXPECT_FALSE (processor.setBusesLayout (makeLayout (Set::mono(), Set::stereo())));
    // The default stereo pair is still in place after the refused call.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    // An accepted mono pair is applied, so the output drops to one channel.
    EXPECT_TRUE (processor.setBusesLayout (makeLayout (Set::mono(), Set::mono())));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
}

// The IDs are what hosts store in projects and automation, and the editor finds each control's
// parameter by its name: both are written out here as hosts and saved projects know them, and the
// shared parameter table that everything else reads must agree.
TEST (Parameters, OrderIdsNamesAndDefaults)
{
    BrovantaAudioProcessor processor;
    const auto& params = processor.getParameters();
    // There are exactly four parameters, in the order the table below lists.
    ASSERT_EQ (params.size(), 4);

    const struct
    {
        const char* id;
        const char* name;
        float defaultValue;
        juce::String text;
    } expected[] = {
        { "dbEnable", "Enable", 1.0f, "On" },
        { "dbMain", "Wide", 0.0f, "0.00" },
        { "dbColor", "Color", 0.0f, "0" },
        { "dbDuo", "Duo", 0.0f, "Off" },
    };

    for (int i = 0; i < 4; ++i)
    {
        // The cast gives access to the ID, name, default and text. ASSERT_NE stops the case before
        // a null pointer is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        EXPECT_EQ (p->getParameterID(), brovanta::parameters::all[i].id);
        EXPECT_EQ (p->getVersionHint(), 0);
        // The argument is the longest name the call may return; 100 is long enough that none of
        // these names is shortened.
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getName (100), brovanta::parameters::all[i].name);
        // Both values are normalised, and a fresh processor sits at each default. Wide's 0.0 shows
        // as "0.00".
        EXPECT_EQ (p->getDefaultValue(), expected[i].defaultValue);
        EXPECT_EQ (p->getValue(), expected[i].defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), expected[i].text);
    }

    // The processor's typed members point at the same objects as the list, one for one and in the
    // same order.
    EXPECT_EQ (params[0], processor.enableParam);
    EXPECT_EQ (params[1], processor.mainParam);
    EXPECT_EQ (params[2], processor.colorParam);
    EXPECT_EQ (params[3], processor.duoParam);

    // What the plug-in client reports to the host as stepped or continuous.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (params[i]->isDiscrete(), i == 0 || i == 3) << i;
    // The two switches report two steps each, off and on.
    EXPECT_EQ (params[0]->getNumSteps(), 2);
    EXPECT_EQ (params[3]->getNumSteps(), 2);
}

TEST (Parameters, WidthSnapsToThousandthsAndShowsTwoDecimals)
{
    BrovantaAudioProcessor processor;
    auto& width = *processor.mainParam;

    // Linear 0 to 1 in steps of 0.001: 0.5 stays 0.5, values snap to thousandths and clamp.
    const struct
    {
        float normalised;
        float stored;
        const char* text;
    } cases[] = {
        { 0.12345f, 0.123f, "0.12" },
        { 0.5f, 0.5f, "0.50" },
        { 0.9996f, 1.0f, "1.00" },
        { 1.7f, 1.0f, "1.00" },
        { -0.2f, 0.0f, "0.00" },
    };

    // Worked through: 0.12345 snaps to 0.123 and shows "0.12", 0.9996 rounds up to 1.0, and 1.7
    // and -0.2 clamp to 1.0 and 0.0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        width.setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (width.get(), c.stored);
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (width).getValue(), width.get()); // plain and normalised are the same number
        EXPECT_EQ (width.getCurrentValueAsText(), c.text);
    }
}

// Colour maps the normalised value to one of three indices: 0.2 gives 0, 0.3 and 0.5 give 1, and
// 0.8 and 1.0 give 2. Its text is the index itself.
TEST (Parameters, ColourAndSwitchesMapNormalisedValues)
{
    BrovantaAudioProcessor processor;

    const std::pair<float, int> colourCases[] = { { 0.2f, 0 }, { 0.3f, 1 }, { 0.5f, 1 }, { 0.8f, 2 }, { 1.0f, 2 } };
    for (auto [normalised, index] : colourCases)
    {
        processor.colorParam->setValueNotifyingHost (normalised);
        EXPECT_EQ (processor.colorParam->get(), index) << normalised;
        EXPECT_EQ (processor.colorParam->getCurrentValueAsText(), juce::String (index));
    }

    // Both switches turn on at 0.5 exactly: 0.49 is off and 0.5 is on.
    const std::pair<float, bool> switchCases[] = { { 0.49f, false }, { 0.5f, true }, { 0.0f, false }, { 1.0f, true } };
    for (auto [normalised, on] : switchCases)
    {
        processor.duoParam->setValueNotifyingHost (normalised);
        processor.enableParam->setValueNotifyingHost (normalised);
        EXPECT_EQ (processor.duoParam->get(), on) << normalised;
        EXPECT_EQ (processor.enableParam->get(), on) << normalised;
    }
}

// A processor that is never prepared holds no delay lines and can still be destroyed. Parameters
// set before prepareToPlay keep their values through it.
TEST (Processor, PrepareSurvivesParametersAndLifecycleWithoutPrepare)
{
    {
        // Created and destroyed without ever being prepared.
        BrovantaAudioProcessor processor;
        EXPECT_EQ (processor.dsp->delayLineL, nullptr);
        EXPECT_EQ (processor.dsp->delayLineR, nullptr);
        EXPECT_EQ (processor.dsp->delayLineLength, 0);
        EXPECT_EQ (processor.dsp->matchFollower, 0.0);
    }

    BrovantaAudioProcessor processor;
    processor.mainParam->setValueNotifyingHost (0.4f);
    processor.colorParam->setValueNotifyingHost (1.0f);
    // The rate and block size are given to the processor before prepareToPlay, as the engine tests
    // also do.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_FLOAT_EQ (processor.mainParam->get(), 0.4f);
    // Normalised 1.0 maps to colour index 2.
    EXPECT_EQ (processor.colorParam->get(), 2);
    // Once prepared at 48000 Hz, the engine's delay lines are 1680 samples long.
    EXPECT_EQ (processor.dsp->delayLineLength, 1680);
}
