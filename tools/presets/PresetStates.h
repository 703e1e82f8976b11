#pragma once

#include "FactoryPresets.h"

#include <juce_core/juce_core.h>

// The saved state of each factory preset, made by the plug-in itself: a fresh processor is set to
// the preset's values and asked for its state, exactly as a host asks the plug-in in a session.
namespace brovanta::presets
{
// The bytes the plug-in's processor saves with the preset's values (enable on).
juce::MemoryBlock processorState (const FactoryPreset& preset);
} // namespace brovanta::presets
