// Where two pictures differ, told so that a failing test says how: how many pixels, the area they
// cover and the first few with both colours.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace brovanta::testing
{
inline std::string describe (juce::Colour colour)
{
    return colour.toDisplayString (true).toStdString();
}

struct PixelDifferences
{
    int count = 0;
    juce::Rectangle<int> area; // the smallest rectangle holding every differing pixel
    std::string firstFew;

    std::string toString() const
    {
        return std::to_string (count) + " pixels differ, within " + area.toString().toStdString() + ":" + firstFew;
    }
};

// The pixels inside an area whose colours differ between the two pictures.
inline PixelDifferences compareArea (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area)
{
    PixelDifferences differences;
    const juce::Image::BitmapData actualPixels (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedPixels (expected, juce::Image::BitmapData::readOnly);

    area = area.getIntersection (actual.getBounds()).getIntersection (expected.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = actualPixels.getPixelColour (x, y);
            const auto e = expectedPixels.getPixelColour (x, y);

            if (a.getARGB() == e.getARGB())
                continue;

            const juce::Rectangle<int> pixel (x, y, 1, 1);
            differences.area = differences.count == 0 ? pixel : differences.area.getUnion (pixel);

            if (++differences.count <= 5)
                differences.firstFew += " (" + std::to_string (x) + "," + std::to_string (y) + "): " + describe (a) + " instead of " + describe (e) + ";";
        }
    }

    return differences;
}

// Two whole pictures: a difference in size counts as one.
inline PixelDifferences comparePictures (const juce::Image& actual, const juce::Image& expected)
{
    if (! actual.isValid() || ! expected.isValid() || actual.getBounds() != expected.getBounds())
        return { 1, {}, " sizes " + actual.getBounds().toString().toStdString() + " and " + expected.getBounds().toString().toStdString() };

    return compareArea (actual, expected, actual.getBounds());
}
} // namespace brovanta::testing
