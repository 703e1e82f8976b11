/*
 * Declares the editor: constructed on the processor, overriding only paint.
 */
#pragma once

#include "PluginProcessor.h"

class BrovantaAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BrovantaAudioProcessorEditor (BrovantaAudioProcessor&);
    void paint (juce::Graphics&) override;
};
