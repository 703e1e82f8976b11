#include "EditorPicture.h"

#include <BinaryData.h>

#include <algorithm>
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
    const auto readout = readoutText (value);
    const auto* text = readout.c_str();
    const auto length = static_cast<int> (readout.size());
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

// The trapezoid's colour family; any other voicing shows none.
Artwork trapezoidArtwork (int colour, int density)
{
    return colour >= 0 && colour <= 2 ? artwork (4 + colour, density) : Artwork();
}

// Where the width puts the parts that move with it (picture pixels).
struct MovingParts
{
    bool trapezoidShown = false;
    juce::Rectangle<int> trapezoidDestination, trapezoidSource;
    int rodY = 0, handleY = 0;
};

MovingParts placeMovingParts (const PictureState& state, const Artwork& fill)
{
    MovingParts parts;
    const auto v = state.width;
    const auto handleOffset = static_cast<float> (1.0 - v) * 338.0f - 45.0f;
    const auto cropTop = 100.0f + handleOffset;

    // The trapezoid is cut at row cropTop and stretched so that its bottom edge stays put.
    if (fill.image.isValid())
    {
        const auto h = static_cast<float> (fill.getHeight());

        if (h - (cropTop - 35.0f) > 0.0f && h - cropTop > 0.0f)
        {
            parts.trapezoidShown = true;
            parts.trapezoidDestination = { 42, static_cast<int> (68.0f + cropTop), 264, static_cast<int> (h - (cropTop - 35.0f)) };
            parts.trapezoidSource = { 0, static_cast<int> (cropTop), fill.getWidth(), static_cast<int> (h - cropTop) };
        }
    }

    parts.rodY = static_cast<int> (0.8f * handleOffset + 70.0f + 68.0f - static_cast<float> (state.thumbRadius));
    parts.handleY = static_cast<int> (handleOffset + 68.0f);
    return parts;
}

// The readout's cells: five characters at most, right-aligned to end at x 224.
juce::Rectangle<int> readoutArea (int density)
{
    const auto digits = artwork (12, density);
    const auto point = artwork (7, density);
    const auto widest = std::max (digits.getWidth(), point.getWidth());
    return { 124, 502, 5 * widest, std::max (digits.getHeight() / 11, point.getHeight()) };
}

// The pixel rectangle that covers a rectangle of picture pixels at a picture-to-pixel scale.
juce::Rectangle<int> toPixels (juce::Rectangle<int> area, float scaleX, float scaleY)
{
    const auto left = (int) std::floor ((float) area.getX() * scaleX);
    const auto top = (int) std::floor ((float) area.getY() * scaleY);
    const auto right = (int) std::ceil ((float) area.getRight() * scaleX);
    const auto bottom = (int) std::ceil ((float) area.getBottom() * scaleY);
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}
} // namespace

std::string readoutText (double value)
{
    char text[6] = {};
    std::snprintf (text, sizeof (text), "%.1f", value);
    return text;
}

int densityForScale (float scale)
{
    // Scales within rounding of 1 (or below it) get the 1x picture, pixel for pixel.
    return scale <= 1.001f ? 1 : scale <= 2.0f ? 2
                                               : 3;
}

juce::Rectangle<int> pixelBoundsForScale (float scale)
{
    if (scale <= 1.001f)
        return { pictureWidth, pictureHeight };

    return { (int) std::lround (scale * (float) pictureWidth), (int) std::lround (scale * (float) pictureHeight) };
}

void composeAtScale (juce::Image& picture, const PictureState& state, float scale)
{
    const auto pixels = pixelBoundsForScale (scale);

    if (picture.getBounds() != pixels)
        picture = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);

    composeAtScale (picture, state, scale, { juce::Rectangle<int> (pictureWidth, pictureHeight) });
}

void composeAtScale (juce::Image& picture, const PictureState& state, float scale, const std::vector<juce::Rectangle<int>>& areas)
{
    const auto density = densityForScale (scale);
    const auto pixels = pixelBoundsForScale (scale);
    jassert (picture.getBounds() == pixels);

    // The 1x layout, stretched to the whole pixel size (a window of 438 pixels at 125 %, not 437.5).
    const auto scaleX = (float) pixels.getWidth() / (float) pictureWidth;
    const auto scaleY = (float) pixels.getHeight() / (float) pictureHeight;

    juce::Graphics g (picture);

    for (const auto& area : areas)
    {
        const auto pixelArea = toPixels (area, scaleX, scaleY).getIntersection (pixels);

        if (pixelArea.isEmpty())
            continue;

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (pixelArea);

        if (density > 1)
            g.addTransform (juce::AffineTransform::scale (scaleX, scaleY));

        compose (g, state, density);
    }
}

void compose (juce::Graphics& g, const PictureState& state, int density)
{
    g.drawImage (artwork (1, density).image, juce::Rectangle<float> (0.0f, 0.0f, (float) pictureWidth, (float) pictureHeight));

    drawReadout (g, state.readoutValue, density);

    const auto v = state.width;
    const auto fill = trapezoidArtwork (state.colour, density);
    const auto parts = placeMovingParts (state, fill);

    if (parts.trapezoidShown)
        drawPart (g, fill, parts.trapezoidDestination, parts.trapezoidSource);

    drawAt (g, artwork (13, density), 33, 82);
    drawAt (g, artwork (9, density), 0, parts.rodY);
    drawAt (g, artwork (14, density), 0, parts.handleY);

    drawToggle (g, artwork (8, density), 13, 10, state.enableOn);
    drawToggle (g, artwork (3, density), 67, 10, state.duoOn);

    drawAt (g, artwork (2, density), 118, 11);
    drawAt (g, artwork (11, density), 162, 2);

    g.setOpacity (static_cast<float> (v));
    drawAt (g, artwork (10, density), 0, 448);
    g.setOpacity (1.0f);
}

//==============================================================================
const std::vector<juce::Rectangle<int>>& ChangedAreas::visibleParts (int artworkNumber, int density)
{
    const auto art = artwork (artworkNumber, density);

    for (const auto& entry : known)
        if (entry.image == art.image)
            return entry.parts;

    const auto width = art.image.getWidth(), height = art.image.getHeight();
    std::vector<juce::Rectangle<int>> parts;

    if (! art.image.hasAlphaChannel())
    {
        parts.push_back ({ art.getWidth(), art.getHeight() });
    }
    else
    {
        // The rows holding visible pixels, column by column (artwork pixels).
        const juce::Image::BitmapData pixels (art.image, juce::Image::BitmapData::readOnly);
        std::vector<int> top ((size_t) width, height), bottom ((size_t) width, 0);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                if (pixels.getPixelColour (x, y).getAlpha() != 0)
                {
                    top[(size_t) x] = std::min (top[(size_t) x], y);
                    bottom[(size_t) x] = y + 1;
                }
            }
        }

        const auto d = art.density;

        for (int x = 0; x < width;)
        {
            if (bottom[(size_t) x] == 0)
            {
                ++x;
                continue;
            }

            const auto left = x;
            auto runTop = height, runBottom = 0;

            for (; x < width && bottom[(size_t) x] != 0; ++x)
            {
                runTop = std::min (runTop, top[(size_t) x]);
                runBottom = std::max (runBottom, bottom[(size_t) x]);
            }

            parts.push_back (juce::Rectangle<int>::leftTopRightBottom (left / d, runTop / d, (x + d - 1) / d, (runBottom + d - 1) / d));
        }
    }

    known.push_back ({ art.image, parts });
    return known.back().parts;
}

std::vector<juce::Rectangle<int>> ChangedAreas::between (const PictureState& before, const PictureState& after, float scale)
{
    const auto density = densityForScale (scale);
    const auto pixels = pixelBoundsForScale (scale);

    // At 1, 2 and 3 every image lands on whole pixels, unscaled, except the stretched trapezoid.
    const auto everythingResampled = ! (juce::exactlyEqual ((float) pixels.getWidth(), (float) (pictureWidth * density))
                                        && juce::exactlyEqual ((float) pixels.getHeight(), (float) (pictureHeight * density)));

    std::vector<juce::Rectangle<int>> areas;

    // Artwork that moved down the picture: where each visible part was and where it is.
    const auto moved = [&areas] (const std::vector<juce::Rectangle<int>>& parts, int wasY, int isY)
    {
        if (wasY == isY)
            return;

        for (const auto& part : parts)
        {
            areas.push_back (part.translated (0, wasY));
            areas.push_back (part.translated (0, isY));
        }
    };

    if (readoutText (before.readoutValue) != readoutText (after.readoutValue))
        areas.push_back (readoutArea (density));

    const auto fillBefore = trapezoidArtwork (before.colour, density);
    const auto fillAfter = trapezoidArtwork (after.colour, density);
    const auto partsBefore = placeMovingParts (before, fillBefore);
    const auto partsAfter = placeMovingParts (after, fillAfter);

    const auto trapezoidBefore = partsBefore.trapezoidShown ? partsBefore.trapezoidDestination : juce::Rectangle<int>();
    const auto trapezoidAfter = partsAfter.trapezoidShown ? partsAfter.trapezoidDestination : juce::Rectangle<int>();

    if (trapezoidBefore != trapezoidAfter || partsBefore.trapezoidSource != partsAfter.trapezoidSource
        || (partsAfter.trapezoidShown && fillBefore.image != fillAfter.image))
    {
        areas.push_back (trapezoidBefore.getUnion (trapezoidAfter));
    }

    moved (visibleParts (9, density), partsBefore.rodY, partsAfter.rodY);
    moved (visibleParts (14, density), partsBefore.handleY, partsAfter.handleY);

    const auto power = artwork (8, density), duo = artwork (3, density);
    if (before.enableOn != after.enableOn)
        areas.push_back ({ 13, 10, power.getWidth(), power.getHeight() / 2 });
    if (before.duoOn != after.duoOn)
        areas.push_back ({ 67, 10, duo.getWidth(), duo.getHeight() / 2 });

    // The glow's opacity is the width.
    if (! juce::exactlyEqual (static_cast<float> (before.width), static_cast<float> (after.width)))
        for (const auto& lamp : visibleParts (10, density))
            areas.push_back (lamp.translated (0, 448));

    // Resampling reads the neighbours of each pixel: one more picture pixel all round, and rows
    // whole from side to side. At 1, 2 and 3 only the trapezoid is resampled.
    const juce::Rectangle<int> picture (pictureWidth, pictureHeight);
    juce::RectangleList<int> result;

    for (auto area : areas)
    {
        if (area.isEmpty())
            continue;

        if (everythingResampled)
        {
            result.add (area.expanded (1).getIntersection (picture).withX (0).withWidth (pictureWidth));
        }
        else if (partsAfter.trapezoidShown && area.intersects (partsAfter.trapezoidDestination))
        {
            // The rows it shares with the trapezoid span it, with the sides outside it as the
            // whole picture's are (a side on its edge would start the rows' resampling one pixel
            // further in); the rows above and below stay as they are.
            const auto across = partsAfter.trapezoidDestination.expanded (1, 0);
            const auto top = std::max (area.getY(), across.getY()), bottom = std::min (area.getBottom(), across.getBottom());

            result.add (area.withBottom (top).getIntersection (picture));
            result.add (area.withTop (bottom).getIntersection (picture));
            result.add (juce::Rectangle<int>::leftTopRightBottom (std::min (area.getX(), across.getX()), top,
                                                                  std::max (area.getRight(), across.getRight()), bottom)
                            .getIntersection (picture));
        }
        else
        {
            result.add (area.getIntersection (picture));
        }
    }

    // Made into areas that do not overlap, so that no pixel is composed twice. Cutting one area
    // out of another cuts the other's rows, or the columns beside it; as every area that reaches
    // the trapezoid spans it, what is left of one still spans it.
    return { result.begin(), result.end() };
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

std::vector<juce::Image> artworkSet (int density)
{
    std::vector<juce::Image> images;
    for (int number = 1; number <= 14; ++number)
        images.push_back (artwork (number, density).image);
    return images;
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
