#pragma once

#include <juce_core/juce_core.h>

// VST3 preset files (.vstpreset), as the VST3 SDK's PresetFile reads and writes them: a header
// with the processor's class ID, the component state chunk ("Comp"), the controller state chunk
// ("Cont", empty: the plug-in's controller keeps no state of its own) and the chunk list.
namespace brovanta::presets
{
// The processor class's ID as a preset file names it: its 16 bytes in upper-case hex.
juce::String vst3ProcessorClassId();

// The component state the plug-in's VST3 client saves for a processor state: the processor's bytes
// with the client's own data (the bypass switch) behind them, in the bank chunk that lets the
// plug-in replace a VST2 version of itself.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState);

// The whole .vstpreset file for a component state.
juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState);

// Writes each factory preset as "<name>.vstpreset" into the folder (made if missing). Returns an
// error message, or an empty string on success; no file is ever left half-written.
juce::String writeVstPresets (const juce::File& folder);
} // namespace brovanta::presets
