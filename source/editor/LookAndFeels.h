#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look-and-feels of the editor's controls. The picture the user sees is composed by the
// editor itself; the controls laid over it only take the mouse, so their own drawing is turned
// into nothing, except for the update badge.

// Common base of the editor's look-and-feels.
class CustomLookAndFeel : public juce::LookAndFeel_V3
{
public:
    CustomLookAndFeel() = default;
};

// The power toggle: draws nothing, its state shows in the artwork beneath.
class CustomLookAndFeel_EnableBtn : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_EnableBtn() = default;
    ~CustomLookAndFeel_EnableBtn() override = default;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// The DUO toggle: draws nothing, its state shows in the artwork beneath.
class CustomLookAndFeel_DuoBtn : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_DuoBtn() = default;
    ~CustomLookAndFeel_DuoBtn() override = default;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// The width slider: no track, no thumb, no text; only its background colour (transparent unless
// someone sets one).
class CustomLookAndFeel_Slider : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_Slider() = default;
    ~CustomLookAndFeel_Slider() override = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// The update badge: a red disc with a white exclamation mark, the same in every button state.
class CustomLookAndFeel_NoticationBtn : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_NoticationBtn() = default;
    ~CustomLookAndFeel_NoticationBtn() override = default;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;
};
