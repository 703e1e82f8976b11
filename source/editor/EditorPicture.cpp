#include "EditorPicture.h"

#include <BinaryData.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace brovanta::picture
{
namespace
{
// One of the fourteen images at one pixel density: the 1x set, or the 2x or 3x set rendered from
// the same vector sources. Sizes are in picture pixels (the 1x image's), whatever the density.
struct Artwork
{
    juce::Image image;
    int density = 1;

    int getWidth() const { return image.getWidth() / density; }
    int getHeight() const { return image.getHeight() / density; }
};

// temp1 ... temp14; the denser sets are embedded as temp1_2x ... and temp1_3x ...
Artwork artwork (int number, int density)
{
    const auto name = "temp" + juce::String (number) + (density > 1 ? "_" + juce::String (density) + "x" : juce::String()) + "_png";
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    return { data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image(), density };
}

// Draws an image whole and unscaled with its top-left corner at x, y (picture pixels).
void drawAt (juce::Graphics& g, const Artwork& art, int x, int y)
{
    if (art.density == 1)
        g.drawImageAt (art.image, x, y);
    else
        g.drawImage (art.image, x, y, art.getWidth(), art.getHeight(), 0, 0, art.image.getWidth(), art.image.getHeight());
}

// Draws the part `source` of an image (picture pixels) scaled into `destination`.
void drawPart (juce::Graphics& g, const Artwork& art, juce::Rectangle<int> destination, juce::Rectangle<int> source)
{
    const auto d = art.density;
    g.drawImage (art.image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX() * d, source.getY() * d, source.getWidth() * d, source.getHeight() * d);
}

// The readout: "%.1f" right-aligned so that its last cell ends at x 224.
void drawReadout (juce::Graphics& g, double value, int density)
{
    char text[6] = {};
    std::snprintf (text, sizeof (text), "%.1f", value);
    const auto length = static_cast<int> (std::strlen (text));
    const auto digitWidth = artwork (12, density).getWidth();

    if (length == 0)
        return;

    auto x = (5 - length) * digitWidth + 124;
    drawReadoutCharacter (g, x, 502, text[0], density);

    for (int i = 1; i < length; ++i)
    {
        x += text[i - 1] == '.' ? artwork (7, density).getWidth() : digitWidth;
        drawReadoutCharacter (g, x, 502, text[i], density);
    }
}

// One state of a toggle's artwork: the upper half is off, the lower half on.
void drawToggle (juce::Graphics& g, const Artwork& art, int x, int y, bool on)
{
    const auto w = art.getWidth();
    const auto half = art.getHeight() / 2;
    drawPart (g, art, { x, y, w, half }, { 0, on ? half : 0, w, half });
}
} // namespace

void composeAtScale (juce::Image& picture, const PictureState& state, float scale)
{
    // Scales within rounding of 1 (or below it) get the 1x picture, pixel for pixel.
    const auto hiDpi = scale > 1.001f;
    const auto density = ! hiDpi ? 1 : scale <= 2.0f ? 2
                                                     : 3;
    const auto pixelWidth = hiDpi ? (int) std::lround (scale * (float) pictureWidth) : pictureWidth;
    const auto pixelHeight = hiDpi ? (int) std::lround (scale * (float) pictureHeight) : pictureHeight;

    if (picture.getWidth() != pixelWidth || picture.getHeight() != pixelHeight)
        picture = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true);

    juce::Graphics g (picture);

    // The 1x layout, stretched to the whole pixel size (a window of 438 pixels at 125 %, not 437.5).
    if (hiDpi)
        g.addTransform (juce::AffineTransform::scale ((float) pixelWidth / (float) pictureWidth, (float) pixelHeight / (float) pictureHeight));

    compose (g, state, density);
}

void compose (juce::Graphics& g, const PictureState& state, int density)
{
    g.drawImage (artwork (1, density).image, juce::Rectangle<float> (0.0f, 0.0f, (float) pictureWidth, (float) pictureHeight));

    drawReadout (g, state.readoutValue, density);

    const auto v = state.width;

    // The trapezoid's colour family; any other voicing shows none.
    const auto fill = state.colour >= 0 && state.colour <= 2 ? artwork (4 + state.colour, density) : Artwork();

    const auto handleOffset = static_cast<float> (1.0 - v) * 338.0f - 45.0f;
    const auto cropTop = 100.0f + handleOffset;

    // The trapezoid is cut at row cropTop and stretched so that its bottom edge stays put.
    if (fill.image.isValid())
    {
        const auto h = static_cast<float> (fill.getHeight());

        if (h - (cropTop - 35.0f) > 0.0f && h - cropTop > 0.0f)
            drawPart (g, fill, { 42, static_cast<int> (68.0f + cropTop), 264, static_cast<int> (h - (cropTop - 35.0f)) },
                      { 0, static_cast<int> (cropTop), fill.getWidth(), static_cast<int> (h - cropTop) });
    }

    drawAt (g, artwork (13, density), 33, 82);
    drawAt (g, artwork (9, density), 0, static_cast<int> (0.8f * handleOffset + 70.0f + 68.0f - static_cast<float> (state.thumbRadius)));
    drawAt (g, artwork (14, density), 0, static_cast<int> (handleOffset + 68.0f));

    drawToggle (g, artwork (8, density), 13, 10, state.enableOn);
    drawToggle (g, artwork (3, density), 67, 10, state.duoOn);

    drawAt (g, artwork (2, density), 118, 11);
    drawAt (g, artwork (11, density), 162, 2);

    g.setOpacity (static_cast<float> (v));
    drawAt (g, artwork (10, density), 0, 448);
    g.setOpacity (1.0f);
}

void drawReadoutCharacter (juce::Graphics& g, int x, int y, char c, int density)
{
    if (c == '.')
    {
        drawAt (g, artwork (7, density), x, y);
        return;
    }

    // '-' shows the empty cell; '.' and '/' share cell 0 with the digit zero.
    static constexpr int cells[] = { 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const auto cell = (c >= '-' && c <= '9') ? cells[c - '-'] : 0;

    const auto strip = artwork (12, density);
    const auto cellHeight = strip.getHeight() / 11;
    drawPart (g, strip, { x, y, strip.getWidth(), cellHeight }, { 0, cell * cellHeight, strip.getWidth(), cellHeight });
}

juce::Image powerToggleArtwork()
{
    return artwork (8, 1).image;
}
juce::Image duoToggleArtwork()
{
    return artwork (3, 1).image;
}
juce::Image handleArtwork()
{
    return artwork (14, 1).image;
}
juce::Image logoArtwork()
{
    return artwork (11, 1).image;
}
} // namespace brovanta::picture
