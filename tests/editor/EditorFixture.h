// Shared helpers of the editor picture and look-and-feel tests: an editor on a fresh processor,
// stand-in artwork placed in the image cache, pixel comparisons and a message pump.
#pragma once

#include "editor/PluginEditor.h"
#include "PluginProcessor.h"
#include "MessagePump.h"
#include "PixelDifferences.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace brovanta::editortests
{
using brovanta::testing::compareArea;
using brovanta::testing::describe;
using brovanta::testing::PixelDifferences;
using brovanta::testing::pumpMessagesUntil;

//==============================================================================
// An opaque, position-dependent pattern: a drawing that touches any pixel almost surely changes it.
inline juce::Image makePatternImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixelColour (x, y, juce::Colour (static_cast<juce::uint8> ((x * 37 + y * 11) & 0xff), static_cast<juce::uint8> ((x * 5 + y * 53) & 0xff), static_cast<juce::uint8> ((x * 97 + y * 29) & 0xff)));

    return image;
}

inline juce::Image makeSolidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// The places inside an area whose colour is not the expected one.
inline PixelDifferences compareAreaWithColour (const juce::Image& actual, juce::Colour expected, juce::Rectangle<int> area)
{
    return compareArea (actual, makeSolidImage (actual.getWidth(), actual.getHeight(), expected), area);
}

//==============================================================================
// Puts stand-in images into JUCE's image cache under the keys of the embedded artwork, so that
// the editor's getFromMemory lookups find them instead of the real pictures. The real artwork
// comes back (decoded anew on its next use) once this object and every editor using the
// stand-ins are gone.
class ArtworkSubstitution
{
public:
    ArtworkSubstitution() = default;

    ~ArtworkSubstitution()
    {
        substitutes.clear();
        juce::ImageCache::releaseUnusedImages();
    }

    // Says whether the cache now answers the artwork's lookup with the stand-in.
    bool replace (const void* artworkData, int artworkSize, const juce::Image& standIn)
    {
        // A cached entry of the real picture that nobody holds would be found first: drop it.
        juce::ImageCache::releaseUnusedImages();
        juce::ImageCache::addImageToCache (standIn, static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (artworkData)));
        substitutes.push_back (standIn);

        return juce::ImageCache::getFromMemory (artworkData, artworkSize) == standIn;
    }

private:
    std::vector<juce::Image> substitutes;

    JUCE_DECLARE_NON_COPYABLE (ArtworkSubstitution)
};

//==============================================================================
// A fresh processor with its editor. The editor's own timer is stopped so that nothing but the
// test changes the controls; tests call timerCallback themselves where a tick matters.
struct EditorUnderTest
{
    EditorUnderTest()
        : editor (std::make_unique<BrovantaAudioProcessorEditor> (processor))
    {
        editor->stopTimer();
    }

    ~EditorUnderTest()
    {
        if (editor->isOnDesktop())
            editor->removeFromDesktop();

        editor.reset();
    }

    // Puts the editor in a window on the (virtual) screen, so that it is showing.
    void show()
    {
        editor->setVisible (true);
        editor->addToDesktop (0);
    }

    void setWidth (float value) { processor.mainParam->setValueNotifyingHost (processor.mainParam->convertTo0to1 (value)); }
    void setColour (int value) { processor.colorParam->setValueNotifyingHost (processor.colorParam->convertTo0to1 (static_cast<float> (value))); }
    void setEnable (bool on) { processor.enableParam->setValueNotifyingHost (on ? 1.0f : 0.0f); }
    void setDuo (bool on) { processor.duoParam->setValueNotifyingHost (on ? 1.0f : 0.0f); }

    BrovantaAudioProcessor processor;
    std::unique_ptr<BrovantaAudioProcessorEditor> editor;
};
} // namespace brovanta::editortests
