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

// The picture's size in picture pixels, which are the editor's own coordinates.
inline constexpr int pictureWidth = 350, pictureHeight = 572;

// Composes the whole 350 x 572 picture. `density` picks the artwork: 1 for the 1x images, 2 or 3
// for the same images rendered at twice or three times the pixel density, which draw the same
// picture in more detail where the graphics context is scaled up.
void compose (juce::Graphics&, const PictureState&, int density = 1);

// Composes the picture into `picture` for a display scale (1 = 100 %). Up to 1 it is the
// 350 x 572 picture from the 1x images. Above, it is composed at the window's own pixel size,
// round (350 x scale) by round (572 x scale), every position of the layout scaled, from the 2x
// images (up to scale 2) or the 3x images (above), so that each of its pixels is one screen pixel.
// `picture` is made anew (ARGB, cleared) when its size does not fit.
void composeAtScale (juce::Image& picture, const PictureState&, float scale);

// Draws one readout character with its top-left corner at x, y: the decimal point, a digit, or
// ("-") the empty cell.
void drawReadoutCharacter (juce::Graphics&, int x, int y, char c, int density = 1);

// The artwork whose sizes give the controls' sizes.
juce::Image powerToggleArtwork(); // off state above, on state below
juce::Image duoToggleArtwork();   // off state above, on state below
juce::Image handleArtwork();
juce::Image logoArtwork();
} // namespace brovanta::picture
