/*
 * Owns a libebur128 state through a unique_ptr whose deleter calls ebur128_destroy.
 * makeLoudnessMeter creates a meter and throws Failure when ebur128_init returns null.
 */
#pragma once

#include "Failure.h"

#include <ebur128.h>

#include <cmath>
#include <memory>

namespace brovanta::render
{
// One libebur128 meter, destroyed with its owner.
struct LoudnessMeterDeleter
{
    // ebur128_destroy takes the address of the pointer, so the deleter passes its own copy.
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

using LoudnessMeter = std::unique_ptr<ebur128_state, LoudnessMeterDeleter>;

inline LoudnessMeter makeLoudnessMeter (unsigned channels, double sampleRate, int mode)
{
    // The rate is rounded to whole hertz, so 44100.4 becomes 44100.
    LoudnessMeter meter (ebur128_init (channels, (unsigned long) std::lround (sampleRate), mode));
    if (meter == nullptr)
        fail ("the loudness meter cannot measure audio at " + juce::String (sampleRate) + " Hz");
    return meter;
}
} // namespace brovanta::render
