#include "EditorPicture.h"

#include <BinaryData.h>

#include <cstdio>
#include <cstring>

namespace brovanta::picture
{
namespace
{
juce::Image image (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

#define BROVANTA_IMAGE(name) image (BinaryData::name##_png, BinaryData::name##_pngSize)

// The readout: "%.1f" right-aligned so that its last cell ends at x 224.
void drawReadout (juce::Graphics& g, double value)
{
    char text[6] = {};
    std::snprintf (text, sizeof (text), "%.1f", value);
    const auto length = static_cast<int> (std::strlen (text));
    const auto digitWidth = BROVANTA_IMAGE (temp12).getWidth();

    if (length == 0)
        return;

    auto x = (5 - length) * digitWidth + 124;
    drawReadoutCharacter (g, x, 502, text[0]);

    for (int i = 1; i < length; ++i)
    {
        x += text[i - 1] == '.' ? BROVANTA_IMAGE (temp7).getWidth() : digitWidth;
        drawReadoutCharacter (g, x, 502, text[i]);
    }
}

// One state of a toggle's artwork: the upper half is off, the lower half on.
void drawToggle (juce::Graphics& g, const juce::Image& art, int x, int y, bool on)
{
    const auto w = art.getWidth();
    const auto half = art.getHeight() / 2;
    g.drawImage (art, x, y, w, half, 0, on ? half : 0, w, half);
}
} // namespace

void compose (juce::Graphics& g, const PictureState& state)
{
    g.drawImage (BROVANTA_IMAGE (temp1), juce::Rectangle<float> (0.0f, 0.0f, 350.0f, 572.0f));

    drawReadout (g, state.readoutValue);

    const auto v = state.width;

    // The trapezoid's colour family; any other voicing shows none.
    const auto fill = state.colour == 0   ? BROVANTA_IMAGE (temp4)
                      : state.colour == 1 ? BROVANTA_IMAGE (temp5)
                      : state.colour == 2 ? BROVANTA_IMAGE (temp6)
                                          : juce::Image();

    const auto handleOffset = static_cast<float> (1.0 - v) * 338.0f - 45.0f;
    const auto cropTop = 100.0f + handleOffset;

    // The trapezoid is cut at row cropTop and stretched so that its bottom edge stays put.
    if (fill.isValid())
    {
        const auto h = static_cast<float> (fill.getHeight());

        if (h - (cropTop - 35.0f) > 0.0f && h - cropTop > 0.0f)
            g.drawImage (fill, 42, static_cast<int> (68.0f + cropTop), 264, static_cast<int> (h - (cropTop - 35.0f)),
                         0, static_cast<int> (cropTop), fill.getWidth(), static_cast<int> (h - cropTop));
    }

    g.drawImageAt (BROVANTA_IMAGE (temp13), 33, 82);
    g.drawImageAt (BROVANTA_IMAGE (temp9), 0, static_cast<int> (0.8f * handleOffset + 70.0f + 68.0f - static_cast<float> (state.thumbRadius)));
    g.drawImageAt (BROVANTA_IMAGE (temp14), 0, static_cast<int> (handleOffset + 68.0f));

    drawToggle (g, BROVANTA_IMAGE (temp8), 13, 10, state.enableOn);
    drawToggle (g, BROVANTA_IMAGE (temp3), 67, 10, state.duoOn);

    g.drawImageAt (BROVANTA_IMAGE (temp2), 118, 11);
    g.drawImageAt (BROVANTA_IMAGE (temp11), 162, 2);

    g.setOpacity (static_cast<float> (v));
    g.drawImageAt (BROVANTA_IMAGE (temp10), 0, 448);
    g.setOpacity (1.0f);
}

void drawReadoutCharacter (juce::Graphics& g, int x, int y, char c)
{
    if (c == '.')
    {
        g.drawImageAt (BROVANTA_IMAGE (temp7), x, y);
        return;
    }

    // '-' shows the empty cell; '.' and '/' share cell 0 with the digit zero.
    static constexpr int cells[] = { 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const auto cell = (c >= '-' && c <= '9') ? cells[c - '-'] : 0;

    const auto strip = BROVANTA_IMAGE (temp12);
    const auto cellHeight = strip.getHeight() / 11;
    g.drawImage (strip, x, y, strip.getWidth(), cellHeight, 0, cell * cellHeight, strip.getWidth(), cellHeight);
}

juce::Image powerToggleArtwork()
{
    return BROVANTA_IMAGE (temp8);
}
juce::Image duoToggleArtwork()
{
    return BROVANTA_IMAGE (temp3);
}
juce::Image handleArtwork()
{
    return BROVANTA_IMAGE (temp14);
}
juce::Image logoArtwork()
{
    return BROVANTA_IMAGE (temp11);
}
} // namespace brovanta::picture
