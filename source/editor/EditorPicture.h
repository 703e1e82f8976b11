#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's picture: the vehicle front composed from the fourteen embedded images, with the
// trapezoid, handle, rod and glow placed for the width, the readout digits and the toggle art.
namespace brovanta::picture
{
// Everything the picture depends on.
struct PictureState
{
    double width = 0.0;        // the slider's value, 0 to 1
    double readoutValue = 0.0; // the number shown by the digits (width in percent)
    int colour = 0;            // the voicing: 0, 1 or 2 choose the trapezoid, anything else none
    bool enableOn = false;
    bool duoOn = false;
    int thumbRadius = 0; // the slider's thumb radius; the rod stands that much higher
};

// Composes the whole 350 x 572 picture.
void compose (juce::Graphics&, const PictureState&);

// Draws one readout character with its top-left corner at x, y: the decimal point, a digit, or
// ("-") the empty cell.
void drawReadoutCharacter (juce::Graphics&, int x, int y, char c);

// The artwork whose sizes give the controls' sizes.
juce::Image powerToggleArtwork(); // off state above, on state below
juce::Image duoToggleArtwork();   // off state above, on state below
juce::Image handleArtwork();
juce::Image logoArtwork();
} // namespace brovanta::picture
