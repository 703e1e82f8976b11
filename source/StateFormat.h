#pragma once

#include <juce_core/juce_core.h>

class BrovantaAudioProcessor;

// The plug-in's saved state: a "MYPLUGINSETTINGS" XML element with the four parameters' normalised
// values as attributes, in the framework's binary envelope for XML. Hosts keep these bytes in their
// projects, so the format never changes.
namespace brovanta::state
{
// Writes the current parameter values as saved state.
void write (const BrovantaAudioProcessor& processor, juce::MemoryBlock& destination);

// Restores the parameters from saved state, notifying the host of each. Anything that is not a
// well-formed state document is refused and changes nothing; the reader never trusts the bytes
// (stated lengths, text encoding, markup the framework's XML reader mishandles, huge exponents).
void restore (BrovantaAudioProcessor& processor, const void* data, int sizeInBytes);
} // namespace brovanta::state
