#pragma once

#include <juce_core/juce_core.h>

// The factory presets inside the LV2 bundle: presets.ttl holds each preset's label, purpose and
// state, and the bundle's manifest.ttl lists them, so that a host finds them when it scans the
// bundle. The state is the one property the plug-in's LV2 client stores and restores: its saved
// state, in the framework's base-64 text.
namespace brovanta::presets
{
// The preset's URI: the plug-in's URI, ":preset:" and the preset's symbol.
juce::String lv2PresetUri (const char* symbol);

// Writes presets.ttl into the bundle and lists the presets in its manifest.ttl (replacing an
// earlier list of ours, so running it again changes nothing). Returns an error message, or an
// empty string on success; on failure neither file is changed.
juce::String writeLv2Presets (const juce::File& bundle);
} // namespace brovanta::presets
