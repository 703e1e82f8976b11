#include "PresetStates.h"

#include "Parameters.h"
#include "PluginProcessor.h"

namespace brovanta::presets
{
juce::MemoryBlock processorState (const FactoryPreset& preset)
{
    BrovantaAudioProcessor processor;

    // The host's normalised values, set as automation or a preset load sets them.
    processor.enableParam->setValueNotifyingHost (1.0f);
    processor.mainParam->setValueNotifyingHost (processor.mainParam->convertTo0to1 (preset.width));
    processor.colorParam->setValueNotifyingHost (parameters::normalisedColour (preset.colour));
    processor.duoParam->setValueNotifyingHost (preset.duo ? 1.0f : 0.0f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace brovanta::presets
