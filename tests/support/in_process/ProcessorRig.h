#pragma once

#include "EngineOracle.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

// A processor set up the way a host sets it up: optionally a mono layout, then the sample rate
// and announced block size, then prepareToPlay unless the test wants it unprepared.
class ProcessorRig
{
public:
    ProcessorRig (double rateToUse, int announcedBlockSize, bool monoLayout = false, bool prepare = true) : rate (rateToUse)
    {
        if (monoLayout)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }

        processor.setRateAndBufferSizeDetails (rate, announcedBlockSize);

        if (prepare)
            processor.prepareToPlay (rate, announcedBlockSize);
    }

    // Sets the four parameters as a host would; returns the width the parameter stored.
    float set (const oracle::BlockSettings& settings, float width)
    {
        *processor.enableParam = settings.enable;
        *processor.duoParam = settings.duo;
        *processor.colorParam = settings.colour;
        *processor.mainParam = width;
        return processor.mainParam->get();
    }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    BrovantaAudioProcessor processor;
    juce::MidiBuffer midi;
    double rate;
};
