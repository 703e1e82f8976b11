// Clicks on the built bundle's editor, opened in a host, leave no control with the keyboard
// focus. A toggle that holds the focus shows it: an outline around its bounds, drawn over the
// picture. The clicked editor must look exactly like a fresh editor of the same settings.
#include "EditorOnScreen.h"
#include "HostedBundle.h"
#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
namespace hosting = brovanta::hosting;

// The pixels on the border of an area of the editor, where a focus outline would be drawn.
std::vector<juce::Colour> borderOf (const juce::Image& picture, juce::Rectangle<int> area)
{
    std::vector<juce::Colour> border;

    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        border.push_back (picture.getPixelAt (x, area.getY()));
        border.push_back (picture.getPixelAt (x, area.getBottom() - 1));
    }

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        border.push_back (picture.getPixelAt (area.getX(), y));
        border.push_back (picture.getPixelAt (area.getRight() - 1, y));
    }

    return border;
}

juce::Image captureOpenedEditor (const hosting::EditorOnScreen& window)
{
    juce::String error;
    auto picture = window.capture (error);
    EXPECT_TRUE (picture.isValid()) << error;
    return picture;
}

TEST (HostedEditorKeyboard, ClickedTogglesShowNoFocusOutline)
{
    struct Case
    {
        brovanta::parameters::Description parameter;
        juce::Rectangle<int> bounds;
    };

    const Case cases[] = {
        { brovanta::parameters::enable, { 13, 10, 44, 44 } },
        { brovanta::parameters::duo, { 67, 10, 44, 44 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter.name);
        auto plugin = brovanta::testing::loadPrepared();
        ASSERT_NE (plugin, nullptr);

        juce::Image clicked, fresh;
        {
            juce::String error;
            hosting::EditorOnScreen window (*plugin, 1.0f, error);
            ASSERT_TRUE (window.isOpen()) << error;
            hosting::EditorOnScreen::settle (300);

            window.click (c.bounds.getCentre());
            hosting::EditorOnScreen::settle (300);
            clicked = captureOpenedEditor (window);
        }

        // The same settings (the click switched the toggle's parameter) in an editor nobody clicked.
        {
            juce::String error;
            hosting::EditorOnScreen window (*plugin, 1.0f, error);
            ASSERT_TRUE (window.isOpen()) << error;
            hosting::EditorOnScreen::settle (300);
            fresh = captureOpenedEditor (window);
        }

        ASSERT_TRUE (clicked.isValid() && fresh.isValid());
        EXPECT_TRUE (borderOf (clicked, c.bounds) == borderOf (fresh, c.bounds)) << "the clicked toggle is outlined: it took the keyboard focus";

        // The click did reach the toggle: its switch is now the other way round.
        auto* parameter = hosting::findParameter (*plugin, c.parameter.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getValue() >= 0.5f, c.parameter.defaultValue < 0.5f);
    }
}
} // namespace
