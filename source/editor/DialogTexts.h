#pragma once

#include <juce_core/juce_core.h>

// What the about box and the update dialog say, in English and in Japanese.
namespace brovanta
{
struct AboutTexts
{
    juce::String title, message;
};

struct UpdateTexts
{
    juce::String title, message;
    juce::String openButton;  // result 1: opens the vendor's web site
    juce::String laterButton; // result 2: leads on to the about box
};

// The about box: product name, version, credits and copyright.
AboutTexts aboutTexts (bool japanese);

// The dialog shown before the about box while a newer version is known.
UpdateTexts updateTexts (bool japanese);

// The about box's single button (the same in both languages).
juce::String aboutButtonText();
} // namespace brovanta
