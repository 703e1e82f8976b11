/*
 * A fixed 350 by 572 window that only fills itself black.
 */
#include "PluginEditor.h"

BrovantaAudioProcessorEditor::BrovantaAudioProcessorEditor (BrovantaAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (350, 572);
}

void BrovantaAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
