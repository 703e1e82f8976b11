// The look-and-feels that keep the editor's controls invisible over its composed picture, and the
// one that draws the update badge.
#include "EditorFixture.h"

#include <cmath>

namespace
{
using namespace brovanta::editortests;

const juce::Button::ButtonState allButtonStates[] = { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown };

// Paints a component of the canvas's size over the canvas.
void paintOver (juce::Image& canvas, juce::Component& component)
{
    juce::Graphics g (canvas);
    component.paintEntireComponent (g, false);
}

// How many pixels of a patterned 44 x 44 canvas a toggle drawn through the given look-and-feel
// changes.
PixelDifferences paintToggleOverPattern (juce::LookAndFeel& lookAndFeel, bool ticked, juce::Button::ButtonState state)
{
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setBounds (0, 0, 44, 44);
    toggle.setToggleState (ticked, juce::dontSendNotification);
    toggle.setState (state);

    auto canvas = makePatternImage (44, 44);
    const auto untouched = canvas.createCopy();
    paintOver (canvas, toggle);

    toggle.setLookAndFeel (nullptr);
    return compareArea (canvas, untouched, canvas.getBounds());
}

// The width slider as the editor sets it up, at the editor's size.
struct SliderOnCanvas
{
    explicit SliderOnCanvas (juce::LookAndFeel& lookAndFeel)
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setRange (0.0, 1.0, 0.001);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (0, 0, 350, 454);
    }

    ~SliderOnCanvas() { slider.setLookAndFeel (nullptr); }

    juce::Image paintOverPattern()
    {
        auto canvas = makePatternImage (350, 454);
        paintOver (canvas, slider);
        return canvas;
    }

    juce::Slider slider;
};

//==============================================================================
TEST (InvisibleToggleLookAndFeel, LeavesEveryPixelBeneathUnchangedInBothStates)
{
    struct Case
    {
        const char* lookAndFeelName;
        std::function<std::unique_ptr<juce::LookAndFeel>()> create;
        bool drawsSomething;
    };

    // The base look-and-feel's tick box shows that the comparison sees a drawing.
    const Case cases[] = {
        { "CustomLookAndFeel_EnableBtn", []
          { return std::make_unique<CustomLookAndFeel_EnableBtn>(); }, false },
        { "CustomLookAndFeel_DuoBtn", []
          { return std::make_unique<CustomLookAndFeel_DuoBtn>(); }, false },
        { "LookAndFeel_V3 (the base)", []
          { return std::make_unique<juce::LookAndFeel_V3>(); }, true },
    };

    for (const auto& c : cases)
    {
        for (const auto ticked : { false, true })
        {
            for (const auto state : allButtonStates)
            {
                SCOPED_TRACE (std::string (c.lookAndFeelName) + (ticked ? " on" : " off") + ", button state " + std::to_string (state));
                auto lookAndFeel = c.create();
                const auto differences = paintToggleOverPattern (*lookAndFeel, ticked, state);

                if (c.drawsSomething)
                    EXPECT_GT (differences.count, 0);
                else
                    EXPECT_EQ (differences.count, 0) << differences.firstFew;
            }
        }
    }
}

TEST (InvisibleSliderLookAndFeel, LeavesEveryPixelBeneathUnchangedAtAnyValue)
{
    for (const auto value : { 0.0, 0.001, 0.37, 0.5, 0.999, 1.0 })
    {
        SCOPED_TRACE ("value " + std::to_string (value));
        CustomLookAndFeel_Slider lookAndFeel;
        SliderOnCanvas onCanvas (lookAndFeel);
        onCanvas.slider.setValue (value, juce::dontSendNotification);

        const auto painted = onCanvas.paintOverPattern();
        const auto differences = compareArea (painted, makePatternImage (350, 454), painted.getBounds());
        EXPECT_EQ (differences.count, 0) << differences.firstFew;

        // The same slider through the base look-and-feel shows its track and thumb: the
        // comparison sees a drawing.
        juce::LookAndFeel_V3 base;
        SliderOnCanvas drawn (base);
        drawn.slider.setValue (value, juce::dontSendNotification);
        const auto basePainted = drawn.paintOverPattern();
        EXPECT_GT (compareArea (basePainted, makePatternImage (350, 454), basePainted.getBounds()).count, 0);
    }
}

TEST (InvisibleSliderLookAndFeel, AnOpaqueBackgroundColourFillsTheWholeSlider)
{
    const juce::Colour backgrounds[] = { juce::Colour (0xff3366cc), juce::Colours::black, juce::Colours::white };

    for (const auto background : backgrounds)
    {
        for (const auto value : { 0.0, 0.42, 1.0 })
        {
            SCOPED_TRACE (describe (background) + " at value " + std::to_string (value));
            CustomLookAndFeel_Slider lookAndFeel;
            SliderOnCanvas onCanvas (lookAndFeel);
            onCanvas.slider.setColour (juce::Slider::backgroundColourId, background);
            onCanvas.slider.setValue (value, juce::dontSendNotification);

            const auto painted = onCanvas.paintOverPattern();
            const auto differences = compareAreaWithColour (painted, background, painted.getBounds());
            EXPECT_EQ (differences.count, 0) << differences.firstFew;
        }
    }
}

//==============================================================================
// What a badge pixel must show, from the badge's geometry: a red disc filling the 24 x 24 button,
// a white stroke (columns 10-13, rows 4-13) and a white dot (columns 10-13, rows 17-20). Pixels
// the disc's edge crosses are anti-aliased and only need to lean red.
enum class BadgePixel
{
    white,
    red,
    mostlyRed,
    edge,
    untouched
};

BadgePixel expectedBadgePixel (int x, int y)
{
    const auto inColumns = x >= 10 && x <= 13;

    if (inColumns && ((y >= 4 && y <= 13) || (y >= 17 && y <= 20)))
        return BadgePixel::white;

    // Distances from the disc's centre (12, 12) to the pixel square's nearest and farthest points.
    const auto nearestX = std::max (0.0, std::max (static_cast<double> (x) - 12.0, 12.0 - (x + 1.0)));
    const auto nearestY = std::max (0.0, std::max (static_cast<double> (y) - 12.0, 12.0 - (y + 1.0)));
    const auto farthestX = std::max (std::abs (x - 12.0), std::abs (x + 1.0 - 12.0));
    const auto farthestY = std::max (std::abs (y - 12.0), std::abs (y + 1.0 - 12.0));
    const auto nearest = std::hypot (nearestX, nearestY);
    const auto farthest = std::hypot (farthestX, farthestY);

    // A pixel of slack inside for the flattening of the circle into line segments.
    if (farthest <= 11.0)
        return BadgePixel::red;
    if (nearest >= 12.5)
        return BadgePixel::untouched;

    // The middle of each edge of the button is covered almost entirely.
    if ((x == 11 || x == 12) && (y == 0 || y == 23))
        return BadgePixel::mostlyRed;
    if ((y == 11 || y == 12) && (x == 0 || x == 23))
        return BadgePixel::mostlyRed;

    return BadgePixel::edge;
}

TEST (UpdateBadgeLookAndFeel, DrawsARedDiscWithAWhiteExclamationMarkInEveryState)
{
    for (const auto state : allButtonStates)
    {
        SCOPED_TRACE ("button state " + std::to_string (state));

        CustomLookAndFeel_NoticationBtn lookAndFeel;
        juce::ImageButton badge;
        badge.setLookAndFeel (&lookAndFeel);

        // Like the editor: an image that is never drawn, only there so that the button paints.
        const auto neverDrawn = makeSolidImage (186, 50, juce::Colours::blue);
        badge.setImages (false, false, false,
                         neverDrawn, 1.0f, juce::Colours::transparentBlack,
                         neverDrawn, 1.0f, juce::Colours::transparentBlack,
                         neverDrawn, 1.0f, juce::Colours::transparentBlack,
                         0.0f);
        badge.setBounds (0, 0, 24, 24);
        badge.setState (state);

        auto canvas = makePatternImage (24, 24);
        const auto untouched = canvas.createCopy();
        paintOver (canvas, badge);
        badge.setLookAndFeel (nullptr);

        int wrongPixels = 0;

        for (int y = 0; y < 24; ++y)
        {
            for (int x = 0; x < 24; ++x)
            {
                const auto actual = canvas.getPixelAt (x, y);
                bool ok = true;

                switch (expectedBadgePixel (x, y))
                {
                    case BadgePixel::white:
                        ok = actual == juce::Colours::white;
                        break;
                    case BadgePixel::red:
                        ok = actual == juce::Colours::red;
                        break;
                    case BadgePixel::mostlyRed:
                        ok = actual.getRed() >= 200 && actual.getGreen() <= 80 && actual.getBlue() <= 80;
                        break;
                    case BadgePixel::untouched:
                        ok = actual == untouched.getPixelAt (x, y);
                        break;
                    case BadgePixel::edge:
                        break;
                }

                if (! ok && ++wrongPixels <= 5)
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << describe (actual);
            }
        }

        EXPECT_EQ (wrongPixels, 0);
    }
}

//==============================================================================
TEST (EditorControlsOverPicture, TheEditorShowsExactlyItsComposedPictureWhileTheBadgeIsHidden)
{
    EditorUnderTest fixture;
    auto& editor = *fixture.editor;
    ASSERT_FALSE (editor.notificationButton.isVisible());

    auto screen = makePatternImage (350, 572);
    paintOver (screen, editor);

    const auto differences = compareArea (screen, editor.bgImage, screen.getBounds());
    EXPECT_EQ (differences.count, 0) << differences.firstFew;
}

TEST (EditorControlsOverPicture, TheVisibleBadgeIsTheOnlyThingDrawnOverThePicture)
{
    EditorUnderTest fixture;
    auto& editor = *fixture.editor;
    editor.notificationButton.setVisible (true);

    auto screen = makePatternImage (350, 572);
    paintOver (screen, editor);

    const juce::Rectangle<int> badgeArea (320, 6, 24, 24);
    int changedOutside = 0;

    for (int y = 0; y < 572; ++y)
        for (int x = 0; x < 350; ++x)
            if (! badgeArea.contains (x, y) && screen.getPixelAt (x, y) != editor.bgImage.getPixelAt (x, y))
                ++changedOutside;

    EXPECT_EQ (changedOutside, 0);

    // Badge coordinates (11, 8) and (11, 18) are on the stroke and the dot, (5, 12) on the disc.
    EXPECT_EQ (screen.getPixelAt (331, 14), juce::Colours::white);
    EXPECT_EQ (screen.getPixelAt (331, 24), juce::Colours::white);
    EXPECT_EQ (screen.getPixelAt (325, 18), juce::Colours::red);
}
} // namespace
