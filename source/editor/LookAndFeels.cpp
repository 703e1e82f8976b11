/*
 * Turns the toggles and the slider into invisible mouse targets and draws the update badge as a
 * shape. Every override sets low resampling quality on the context it is given. The toggles' tick
 * box and the slider thumb draw nothing more, and the slider fills only its background colour. The
 * badge ignores the image and state arguments and always draws the same red disc with a white
 * mark.
 */
#include "LookAndFeels.h"

namespace
{
// Both toggles: their on/off artwork is part of the composed picture, so the tick box is empty.
void drawInvisibleTickBox (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}
} // namespace

void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float, bool, bool, bool, bool)
{
    drawInvisibleTickBox (g);
}

void CustomLookAndFeel_DuoBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float, bool, bool, bool, bool)
{
    drawInvisibleTickBox (g);
}

void CustomLookAndFeel_Slider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void CustomLookAndFeel_Slider::drawLinearSliderThumb (juce::Graphics& g, int, int, int, int, float, float, float,
                                                      juce::Slider::SliderStyle, juce::Slider&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    juce::Path path;
    // These are fixed coordinates for the 24 x 24 bounds the editor gives the badge. The bar
    // covers rows 4 to 14 and the dot rows 17 to 21, which leaves a three-pixel gap, and both are
    // four pixels wide and centred on x 12.
    path.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    g.setColour (juce::Colours::red);
    g.fillPath (path);

    path.clear();
    path.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    path.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (path);
}
