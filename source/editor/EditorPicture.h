#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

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

    bool operator== (const PictureState& other) const
    {
        return juce::exactlyEqual (width, other.width) && juce::exactlyEqual (readoutValue, other.readoutValue) && colour == other.colour
               && enableOn == other.enableOn && duoOn == other.duoOn && thumbRadius == other.thumbRadius;
    }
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

// The same, inside `areas` (picture pixels) only: there the pixels come out exactly as a whole
// composition makes them, and the rest of `picture` is left as it is. `picture` must already have
// the scale's pixel size.
void composeAtScale (juce::Image& picture, const PictureState&, float scale, const std::vector<juce::Rectangle<int>>& areas);

// The artwork density a display scale draws with: 1, 2 or 3.
int densityForScale (float scale);

// The pixel size of the picture at a display scale.
juce::Rectangle<int> pixelBoundsForScale (float scale);

// What the readout shows for a value: "%.1f", at most five characters.
std::string readoutText (double value);

// Where the pictures of two states can differ, as areas of the picture (picture pixels): every
// part whose drawing changed, where it was and where it is now, down to the rows and columns
// where its artwork is not transparent. A part scaled between its artwork and the picture is
// resampled along each row from where the row enters it, so every area that reaches such a part
// spans it whole from side to side: then a composition inside the areas resamples each of its
// rows exactly as a whole composition does. At a display scale where every image is resampled
// (any but 1, 2 and 3), that makes each area a band across the whole picture.
//
// Finding where artwork is transparent takes a look at each of its pixels, so the answers are
// kept here for as long as the artwork stays the same.
class ChangedAreas
{
public:
    std::vector<juce::Rectangle<int>> between (const PictureState& before, const PictureState& after, float scale);

private:
    struct VisibleParts
    {
        juce::Image image; // held, so that the pixel data the parts were found in stays the same
        std::vector<juce::Rectangle<int>> parts;
    };

    std::vector<VisibleParts> known;

    // Where an artwork is not transparent, in picture pixels (rounded outward): one rectangle for
    // each run of columns that holds such pixels (the two headlamps of the glow are two).
    const std::vector<juce::Rectangle<int>>& visibleParts (int artworkNumber, int density);
};

// Draws one readout character with its top-left corner at x, y: the decimal point, a digit, or
// ("-") the empty cell.
void drawReadoutCharacter (juce::Graphics&, int x, int y, char c, int density = 1);

// The fourteen images at one density, decoded. Holding them keeps them in JUCE's image cache,
// which otherwise lets go of an image a few seconds after its last use.
std::vector<juce::Image> artworkSet (int density);

// The artwork whose sizes give the controls' sizes.
juce::Image powerToggleArtwork(); // off state above, on state below
juce::Image duoToggleArtwork();   // off state above, on state below
juce::Image handleArtwork();
juce::Image logoArtwork();
} // namespace brovanta::picture
