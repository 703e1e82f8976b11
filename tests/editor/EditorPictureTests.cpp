// The editor's composed picture, its 50 ms poll of the parameters, the width slider's path to the
// host, its construction (size, parameter binding) and the badge over the logo.
#include "DialogInspection.h"
#include "EditorFixture.h"
#include "HostEventRecorder.h"

#include <BinaryData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace brovanta::editortests;
using brovanta::testing::HostEvent;
using brovanta::testing::HostEventRecorder;
using brovanta::testing::messageOf;

//==============================================================================
// Stand-in artwork: each image has the size of the real one and marks the places whose position
// the picture fixes with colours found nowhere else, so a misplaced draw shows as a wrong colour.
namespace standIn
{
const juce::Colour background (0xff102030);
// The background's corner pixels get their own colours, so the picture can show the background was
// drawn whole at the origin, without offset or scaling.
const juce::Colour backgroundTopLeft (0xff405060);
const juce::Colour backgroundBottomRight (0xff607080);
const juce::Colour rodTop (0xff00ff80);
const juce::Colour rodBottom (0xff80ff00);
const juce::Colour handleTop (0xffff00ff);
const juce::Colour handleBottom (0xffff80c0);
// The glow is drawn with an opacity, so tests compare against this colour blended into the
// background rather than the colour itself.
const juce::Colour glow (0xffe0c040);
const juce::Colour enableOff (0xff303090);
const juce::Colour enableOn (0xff9090f0);
const juce::Colour duoOff (0xff309030);
const juce::Colour duoOn (0xff90f090);
const juce::Colour colourIcon (0xff20c0c0);
const juce::Colour logo (0xffc02080);
const juce::Colour grille (0xfff0f0f0);
const juce::Colour decimalPoint (0xffffff00);

// The blue channel of each trapezoid (colour 0, 1, 2); red and green encode the row.
const juce::uint8 trapezoidTags[] = { 0x11, 0x88, 0xee };

// Red holds the low eight bits of the row and green tells rows below 256 from the rest, so each of
// the 343 rows gets its own red and green pair; for example, row 300 gives red 44 and green 0xc0.
// Blue carries the trapezoid's tag.
juce::Colour trapezoidRow (int row, juce::uint8 tag)
{
    return juce::Colour (static_cast<juce::uint8> (row & 0xff), static_cast<juce::uint8> (row >= 256 ? 0xc0 : 0x40), tag);
}

// Gives each of the 11 digit-strip cells its own colour, from (30, 220, 96) for cell 0 up to (230,
// 50, 126) for cell 10, with every channel staying inside 0-255.
juce::Colour digitCell (int cell)
{
    return juce::Colour (static_cast<juce::uint8> (30 + cell * 20), static_cast<juce::uint8> (220 - cell * 17), static_cast<juce::uint8> (0x60 + cell * 3));
}

// Transparent pixels leave whatever lies beneath unchanged when the image is drawn, so only the
// marked spots show up in the picture.
juce::Image transparent (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// 350 x 572 is the editor's size, as the EditorWindow test checks, so the background covers the
// whole picture.
juce::Image backgroundImage()
{
    auto image = makeSolidImage (350, 572, background);
    image.setPixelAt (0, 0, backgroundTopLeft);
    image.setPixelAt (349, 571, backgroundBottomRight);
    return image;
}

// Each of the 343 rows is a single colour across all 260 columns, so any pixel of the drawn
// trapezoid tells which source row it came from, even after stretching.
juce::Image trapezoidImage (juce::uint8 tag)
{
    auto image = transparent (260, 343);

    for (int row = 0; row < 343; ++row)
        image.clear ({ 0, row, 260, 1 }, trapezoidRow (row, tag));

    return image;
}

// Two-state toggle artwork: the off state in the top 44 rows, the on state in the bottom 44.
juce::Image toggleImage (juce::Colour off, juce::Colour on)
{
    // Rows 0-43 hold the off state and rows 44-87 the on state; the picture must show exactly one
    // half in the 44 x 44 toggle area.
    auto image = transparent (44, 88);
    image.clear ({ 0, 0, 44, 44 }, off);
    image.clear ({ 0, 44, 44, 44 }, on);
    return image;
}

// The rod marks columns 0-4 of its first and last rows.
juce::Image rodImage()
{
    // Only the first and last rows are marked, so the rod's vertical position can be read from
    // rows rodY and rodY + 102.
    auto image = transparent (350, 103);
    image.clear ({ 0, 0, 5, 1 }, rodTop);
    image.clear ({ 0, 102, 5, 1 }, rodBottom);
    return image;
}

// The handle marks columns 5-9 of its first and last rows.
juce::Image handleImage()
{
    // The handle's marks sit in columns 5-9, beside the rod's columns 0-4, so both can be checked
    // along the same rows without one hiding the other.
    auto image = transparent (350, 167);
    image.clear ({ 5, 0, 5, 1 }, handleTop);
    image.clear ({ 5, 166, 5, 1 }, handleBottom);
    return image;
}

// The glow is a block in columns 150-199 of its first 41 rows, well above the readout.
juce::Image glowImage()
{
    // Drawn at y 448, this block covers picture rows 448-488 in columns 150-199.
    auto image = transparent (350, 129);
    image.clear ({ 150, 0, 50, 41 }, glow);
    return image;
}

// The grille marks its four corners and a short slat over the middle of the window.
juce::Image grilleImage()
{
    // Drawn at (33, 82), the 282 x 388 grille puts its corners at (33, 82), (314, 82), (33, 469)
    // and (314, 469).
    auto image = transparent (282, 388);

    for (const auto corner : { juce::Point<int> (0, 0), juce::Point<int> (281, 0), juce::Point<int> (0, 387), juce::Point<int> (281, 387) })
        image.setPixelAt (corner.x, corner.y, grille);

    // The slat lands at picture row 382, columns 133-142, inside the full-width trapezoid, so it
    // shows which of the two is drawn on top.
    image.clear ({ 100, 300, 10, 1 }, grille);
    return image;
}

juce::Image digitStripImage()
{
    // Eleven cells of 31 rows fill all 341 rows; cell n occupies rows n * 31 to n * 31 + 30.
    auto image = transparent (20, 341);

    for (int cell = 0; cell < 11; ++cell)
        image.clear ({ 0, cell * 31, 20, 31 }, digitCell (cell));

    return image;
}
} // namespace standIn

// The fourteen embedded images replaced by stand-ins for as long as this object lives.
struct StandInArtwork
{
    StandInArtwork()
    {
        const auto put = [this] (const char* data, int size, const juce::Image& image)
        { installed = substitution.replace (data, size, image) && installed; };

        put (BinaryData::temp1_png, BinaryData::temp1_pngSize, standIn::backgroundImage());
        put (BinaryData::temp2_png, BinaryData::temp2_pngSize, makeSolidImage (42, 42, standIn::colourIcon));
        put (BinaryData::temp3_png, BinaryData::temp3_pngSize, standIn::toggleImage (standIn::duoOff, standIn::duoOn));
        // The three trapezoids differ only in their blue tag, which lets tests tell which one the
        // colour setting picked.
        put (BinaryData::temp4_png, BinaryData::temp4_pngSize, standIn::trapezoidImage (standIn::trapezoidTags[0]));
        put (BinaryData::temp5_png, BinaryData::temp5_pngSize, standIn::trapezoidImage (standIn::trapezoidTags[1]));
        put (BinaryData::temp6_png, BinaryData::temp6_pngSize, standIn::trapezoidImage (standIn::trapezoidTags[2]));
        // The decimal point is one solid cell the same 20 x 31 size as a digit cell, so readout
        // checks treat it like any other character.
        put (BinaryData::temp7_png, BinaryData::temp7_pngSize, makeSolidImage (20, 31, standIn::decimalPoint));
        put (BinaryData::temp8_png, BinaryData::temp8_pngSize, standIn::toggleImage (standIn::enableOff, standIn::enableOn));
        put (BinaryData::temp9_png, BinaryData::temp9_pngSize, standIn::rodImage());
        put (BinaryData::temp10_png, BinaryData::temp10_pngSize, standIn::glowImage());
        put (BinaryData::temp11_png, BinaryData::temp11_pngSize, makeSolidImage (186, 50, standIn::logo));
        put (BinaryData::temp12_png, BinaryData::temp12_pngSize, standIn::digitStripImage());
        put (BinaryData::temp13_png, BinaryData::temp13_pngSize, standIn::grilleImage());
        put (BinaryData::temp14_png, BinaryData::temp14_pngSize, standIn::handleImage());
    }

    ArtworkSubstitution substitution;
    // Starts true so the && chain in the constructor can only clear it.
    bool installed = true;
};

// Composes the picture for a slider value and the readout value the tick would give it.
juce::Image composeAt (BrovantaAudioProcessorEditor& editor, double width)
{
    // dontSendNotification keeps the slider from writing the parameter, and the readout is set by
    // hand because the fixture's timer is stopped, so no tick would set it.
    editor.mainSlider->setValue (width, juce::dontSendNotification);
    editor.displayValue = width * 100.0;
    editor.drawBG();
    // The copy keeps this picture fixed even if a later drawBG redraws bgImage.
    return editor.bgImage.createCopy();
}

// Compares the full ARGB value exactly, so even a small blend or alpha difference counts as a
// failure.
void expectPixel (const juce::Image& picture, int x, int y, juce::Colour expected)
{
    const auto actual = picture.getPixelAt (x, y);
    EXPECT_EQ (actual.getARGB(), expected.getARGB())
        << "pixel (" << x << "," << y << ") is " << describe (actual) << ", expected " << describe (expected);
}

// Counts every pixel of the area that differs from the colour and lists the first few in the
// failure message.
void expectArea (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour expected)
{
    const auto differences = compareAreaWithColour (picture, expected, area);
    EXPECT_EQ (differences.count, 0) << "area " << area.toString() << ":" << differences.firstFew;
}

//==============================================================================
TEST (EditorPicture, PartsMoveWithTheWidthAsTheCompositionRulesPlaceThem)
{
    StandInArtwork artwork;
    ASSERT_TRUE (artwork.installed);

    struct Case
    {
        double width;
        bool trapezoidDrawn;
        int sourceY, sourceHeight, destinationY, destinationHeight;
        int rodY, handleY;
        const char* readout;
        int readoutX;
    };

    // In each row the destination begins 68 rows below the source (for 1.0, 55 + 68 = 123). The
    // source always ends at the trapezoid's last row (55 + 288 = 343) and the destination at 445
    // or 446. Below 0.16 no trapezoid is drawn. The readout x equals 224 minus 20 per character,
    // for example 224 - 5 * 20 = 124 for "100.0".
    const Case cases[] = {
        { 1.0, true, 55, 288, 123, 323, 93, 23, "100.0", 124 },
        { 0.75, true, 139, 203, 207, 238, 160, 107, "75.0", 144 },
        { 0.5, true, 224, 119, 292, 154, 228, 192, "50.0", 144 },
        { 0.25, true, 308, 34, 376, 69, 295, 276, "25.0", 144 },
        { 0.16, true, 338, 4, 406, 39, 320, 306, "16.0", 144 },
        { 0.15, false, 0, 0, 0, 0, 322, 310, "15.0", 144 },
        { 0.0, false, 0, 0, 0, 0, 363, 361, "0.0", 164 },
    };

    // Tests that use a fresh processor expect its colour setting to pick the first trapezoid.
    const auto trapezoid = standIn::trapezoidImage (standIn::trapezoidTags[0]);
    const auto grille = standIn::grilleImage();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("width " + std::to_string (c.width));
        EditorUnderTest fixture;
        const auto picture = composeAt (*fixture.editor, c.width);

        // The window: the trapezoid's rows from its source rectangle stretched into its destination
        // rectangle, with the grille over it; nothing else in the window's area above the glow.
        auto expected = makeSolidImage (350, 572, standIn::background);
        {
            juce::Graphics g (expected);

            if (c.trapezoidDrawn)
                g.drawImage (trapezoid, 42, c.destinationY, 264, c.destinationHeight, 0, c.sourceY, 260, c.sourceHeight);

            g.drawImageAt (grille, 33, 82);
        }
        // The area spans rows 82-447 and stops just above the glow at row 448, whose blending the
        // expected image does not reproduce.
        const auto window = compareArea (picture, expected, { 33, 82, 282, 366 });
        EXPECT_EQ (window.count, 0) << "window:" << window.firstFew;

        if (c.trapezoidDrawn)
        {
            // Its top row comes from the first source row, and it spans x 42-305.
            const auto top = picture.getPixelAt (175, c.destinationY);
            // Red holds sourceY & 0xff, so the top row must come from the first source row; for
            // width 0.75 that is red 139.
            EXPECT_EQ (top.getRed(), c.sourceY & 0xff) << describe (top);
            // Every pixel of a trapezoid row has one colour, so column 42 must match the middle
            // column, while columns 41 and 306 lie just outside the 264-pixel width.
            expectPixel (picture, 42, c.destinationY + 1, picture.getPixelAt (175, c.destinationY + 1));
            expectPixel (picture, 41, c.destinationY + 1, standIn::background);
            expectPixel (picture, 306, c.destinationY + 1, standIn::background);
        }

        // The rod (columns 0-4) and the handle (columns 5-9), by their first and last rows.
        expectPixel (picture, 0, c.rodY, standIn::rodTop);
        // Column 4 is the rod's last marked column and column 5 already belongs to the handle's
        // marks, so these checks pin the rod's horizontal extent as well as its top row.
        expectPixel (picture, 4, c.rodY, standIn::rodTop);
        expectPixel (picture, 0, c.rodY - 1, standIn::background);
        expectPixel (picture, 5, c.rodY, standIn::background);
        // Row rodY + 102 is the rod's last row and rodY + 103 lies below it; together with rodY -
        // 1 they show the rod is neither stretched nor shifted.
        expectPixel (picture, 0, c.rodY + 102, standIn::rodBottom);
        expectPixel (picture, 0, c.rodY + 103, standIn::background);

        expectPixel (picture, 5, c.handleY, standIn::handleTop);
        expectPixel (picture, 9, c.handleY, standIn::handleTop);
        expectPixel (picture, 5, c.handleY - 1, standIn::background);
        expectPixel (picture, 10, c.handleY, standIn::background);
        expectPixel (picture, 5, c.handleY + 166, standIn::handleBottom);
        expectPixel (picture, 5, c.handleY + 167, standIn::background);

        // The readout: one 20 x 31 cell per character at y 502, right-aligned to end at x 224.
        const juce::String text (c.readout);
        // Checks each character's cell, left to right from readoutX; for "75.0" the cells start at
        // x 144, 164, 184 and 204, and the last one ends at 224.
        for (int i = 0; i < text.length(); ++i)
        {
            const auto character = text[i];
            // Subtracting '0' turns a digit character into its cell index; the decimal point uses
            // its own image instead.
            const auto cellColour = character == '.' ? standIn::decimalPoint : standIn::digitCell (character - '0');
            expectArea (picture, { c.readoutX + 20 * i, 502, 20, 31 }, cellColour);
        }
        // These checks cover everything from x 118 up to the first cell, the 6 columns after x
        // 224, and the rows just above and below the cells, which must all stay background.
        expectArea (picture, { 118, 502, c.readoutX - 118, 31 }, standIn::background);
        expectArea (picture, { 224, 502, 6, 31 }, standIn::background);
        expectArea (picture, { 118, 501, 112, 1 }, standIn::background);
        expectArea (picture, { 118, 533, 112, 1 }, standIn::background);

        // The glow at 0, 448, drawn with an opacity equal to the width.
        const auto glowExpected = standIn::background.interpolatedWith (standIn::glow, static_cast<float> (c.width));
        const auto glowActual = picture.getPixelAt (175, 460);
        EXPECT_NEAR (glowActual.getRed(), glowExpected.getRed(), 2) << describe (glowActual);
        EXPECT_NEAR (glowActual.getGreen(), glowExpected.getGreen(), 2) << describe (glowActual);
        EXPECT_NEAR (glowActual.getBlue(), glowExpected.getBlue(), 2) << describe (glowActual);
        // Row 447 lies just above the glow image's top edge at 448.
        expectPixel (picture, 175, 447, standIn::background);
    }
}

TEST (EditorPicture, GlowIsInvisibleAtZeroWidthAndFullAtFullWidth)
{
    StandInArtwork artwork;
    ASSERT_TRUE (artwork.installed);

    struct Case
    {
        double width;
        juce::Colour glowArea;
    };

    // Width 0 must leave the glow area plain background, and width 1 must show the unblended glow
    // colour.
    const Case cases[] = { { 0.0, standIn::background }, { 1.0, standIn::glow } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("width " + std::to_string (c.width));
        EditorUnderTest fixture;
        const auto picture = composeAt (*fixture.editor, c.width);
        expectArea (picture, { 150, 448, 50, 41 }, c.glowArea);
        // Columns 149 and 200 lie just outside the glow block's columns 150-199.
        expectArea (picture, { 149, 448, 1, 41 }, standIn::background);
        expectArea (picture, { 200, 448, 1, 41 }, standIn::background);
    }
}

TEST (EditorPicture, FixedArtworkLandsWhereThePictureFixesIt)
{
    StandInArtwork artwork;
    ASSERT_TRUE (artwork.installed);

    EditorUnderTest fixture;
    const auto picture = composeAt (*fixture.editor, 0.5);

    // Background whole at 0, 0.
    expectPixel (picture, 0, 0, standIn::backgroundTopLeft);
    expectPixel (picture, 349, 571, standIn::backgroundBottomRight);

    // Colour-button icon at 118, 11 and logo at 162, 2, with background around them.
    expectArea (picture, { 118, 11, 42, 42 }, standIn::colourIcon);
    expectArea (picture, { 117, 11, 1, 42 }, standIn::background);
    expectArea (picture, { 118, 10, 42, 1 }, standIn::background);
    expectArea (picture, { 118, 53, 42, 1 }, standIn::background);
    expectArea (picture, { 162, 2, 186, 50 }, standIn::logo);
    expectArea (picture, { 161, 2, 1, 50 }, standIn::background);
    expectArea (picture, { 348, 2, 1, 50 }, standIn::background);
    expectArea (picture, { 162, 1, 186, 1 }, standIn::background);
    expectArea (picture, { 162, 52, 186, 1 }, standIn::background);

    // Grille corners at 33, 82 and 314, 469.
    expectPixel (picture, 33, 82, standIn::grille);
    expectPixel (picture, 314, 82, standIn::grille);
    expectPixel (picture, 33, 469, standIn::grille);
    expectPixel (picture, 314, 469, standIn::grille);
    expectPixel (picture, 32, 82, standIn::background);
    expectPixel (picture, 315, 469, standIn::background);
}

TEST (EditorPicture, GrilleIsDrawnOverTheTrapezoid)
{
    StandInArtwork artwork;
    ASSERT_TRUE (artwork.installed);

    EditorUnderTest fixture;
    const auto picture = composeAt (*fixture.editor, 1.0);

    // The grille's slat at row 300 lies inside the full trapezoid (y 123-445).
    expectArea (picture, { 133, 382, 10, 1 }, standIn::grille);
    // Column 143 lies just right of the slat's columns 133-142, so it shows the trapezoid's blue
    // tag, proving the trapezoid is there beneath the slat.
    EXPECT_EQ (picture.getPixelAt (143, 382).getBlue(), standIn::trapezoidTags[0]);
}

TEST (EditorPicture, ToggleArtworkShowsTheHalfOfEachSwitchState)
{
    StandInArtwork artwork;
    ASSERT_TRUE (artwork.installed);

    struct Case
    {
        bool enable, duo;
    };

    const Case cases[] = { { false, true }, { true, false }, { false, false }, { true, true } };
    // These rectangles match the bounds of the enable and DUO buttons checked in
    // EditorWindow.ControlsLieOverTheirArtwork.
    const juce::Rectangle<int> powerArea (13, 10, 44, 44), duoArea (67, 10, 44, 44);

    // Everything outside the two toggles is what the picture shows with both switches on.
    juce::Image bothOn;
    {
        // The reference sets both switches on, and the tick copies the parameters into the buttons
        // before drawBG composes the picture from them.
        EditorUnderTest reference;
        reference.setEnable (true);
        reference.setDuo (true);
        reference.setWidth (0.5f);
        reference.editor->timerCallback();
        reference.editor->drawBG();
        bothOn = reference.editor->bgImage.createCopy();
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("enable ") + (c.enable ? "on" : "off") + ", DUO " + (c.duo ? "on" : "off"));
        EditorUnderTest fixture;
        fixture.setEnable (c.enable);
        fixture.setDuo (c.duo);
        fixture.setWidth (0.5f);
        fixture.editor->timerCallback();
        fixture.editor->drawBG();
        const auto& picture = fixture.editor->bgImage;

        expectArea (picture, powerArea, c.enable ? standIn::enableOn : standIn::enableOff);
        expectArea (picture, duoArea, c.duo ? standIn::duoOn : standIn::duoOff);
        expectArea (picture, { 12, 10, 1, 44 }, standIn::background);
        expectArea (picture, { 57, 10, 1, 44 }, standIn::background);
        expectArea (picture, { 13, 9, 98, 1 }, standIn::background);
        expectArea (picture, { 13, 54, 98, 1 }, standIn::background);

        // Both pictures get their toggle areas painted black, so the whole-image comparison only
        // counts differences outside the toggles.
        auto outsideToggles = picture.createCopy();
        auto referenceOutside = bothOn.createCopy();
        for (auto* image : { &outsideToggles, &referenceOutside })
        {
            image->clear (powerArea, juce::Colours::black);
            image->clear (duoArea, juce::Colours::black);
        }
        const auto differences = compareArea (outsideToggles, referenceOutside, picture.getBounds());
        EXPECT_EQ (differences.count, 0) << "outside the toggles:" << differences.firstFew;
    }
}

TEST (EditorPicture, TrapezoidFollowsTheColourSetting)
{
    StandInArtwork artwork;
    ASSERT_TRUE (artwork.installed);

    for (int colour = 0; colour < 3; ++colour)
    {
        SCOPED_TRACE ("colour " + std::to_string (colour));
        EditorUnderTest fixture;
        // The colour parameter takes integer values 0-2, each expected to pick the trapezoid whose
        // tag has the same index.
        fixture.setColour (colour);
        const auto picture = composeAt (*fixture.editor, 1.0);

        // At width 1.0 the trapezoid covers x 42-305 and y 123-445, so both points lie inside it.
        EXPECT_EQ (picture.getPixelAt (175, 200).getBlue(), standIn::trapezoidTags[colour]);
        EXPECT_EQ (picture.getPixelAt (60, 130).getBlue(), standIn::trapezoidTags[colour]);
    }
}

TEST (EditorPicture, ReadoutCharactersPickTheirDigitCell)
{
    StandInArtwork artwork;
    ASSERT_TRUE (artwork.installed);

    struct Case
    {
        char character;
        std::optional<int> cell; // none: the decimal point
    };

    // The digits and '-' map to their own cells, while '.' uses the decimal-point image; every
    // other character in the table is expected to fall back to cell 0.
    const Case cases[] = {
        { '0', 0 },
        { '1', 1 },
        { '2', 2 },
        { '3', 3 },
        { '4', 4 },
        { '5', 5 },
        { '6', 6 },
        { '7', 7 },
        { '8', 8 },
        { '9', 9 },
        { '.', std::nullopt },
        { '-', 10 },
        { '/', 0 },
        { 'A', 0 },
        { ' ', 0 },
        { ',', 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("character '") + c.character + "'");
        EditorUnderTest fixture;

        // The canvas is larger than a cell, so the background border on all four sides shows that
        // drawNum draws exactly one 20 x 31 cell at the given position.
        auto canvas = makeSolidImage (40, 40, standIn::background);
        {
            juce::Graphics g (canvas);
            fixture.editor->drawNum (g, 7, 4, c.character);
        }

        const auto expected = c.cell.has_value() ? standIn::digitCell (*c.cell) : standIn::decimalPoint;
        expectArea (canvas, { 7, 4, 20, 31 }, expected);
        expectArea (canvas, { 6, 4, 1, 31 }, standIn::background);
        expectArea (canvas, { 27, 4, 1, 31 }, standIn::background);
        expectArea (canvas, { 7, 3, 20, 1 }, standIn::background);
        expectArea (canvas, { 7, 35, 20, 1 }, standIn::background);
    }
}

//==============================================================================
// A picture that drawBG has not touched since the test wiped it.
const juce::Colour wiped (0x00000000);

// Makes every pixel fully transparent, so isComposed can tell whether drawBG has run since.
void wipe (BrovantaAudioProcessorEditor& editor)
{
    editor.bgImage.clear (editor.bgImage.getBounds(), wiped);
}

// Checks just the two corners, which a composed picture always covers with the opaque background.
bool isComposed (const BrovantaAudioProcessorEditor& editor)
{
    // The background artwork is opaque: a composed picture has no transparent pixel.
    return editor.bgImage.getPixelAt (0, 0).getAlpha() == 255 && editor.bgImage.getPixelAt (349, 571).getAlpha() == 255;
}

TEST (EditorTick, CopiesTheParametersIntoTheControlsAndTheReadoutWhileHidden)
{
    struct Case
    {
        bool enable, duo;
        float width;
    };

    // The widths include both ends of the range and values off the 0.01 grid, such as 0.437 and
    // 0.001, so any rounding in the readout would show.
    const Case cases[] = { { false, true, 0.437f }, { true, false, 1.0f }, { false, false, 0.0f }, { true, true, 0.001f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("width " + std::to_string (c.width));
        EditorUnderTest fixture;
        fixture.setEnable (c.enable);
        fixture.setDuo (c.duo);
        fixture.setWidth (c.width);
        auto& editor = *fixture.editor;
        // The editor was never added to the desktop; this test covers the tick while the editor is
        // hidden.
        ASSERT_FALSE (editor.isShowing());

        editor.timerCallback();

        EXPECT_EQ (editor.enableButton->getToggleState(), c.enable);
        EXPECT_EQ (editor.duoButton->getToggleState(), c.duo);
        EXPECT_NEAR (editor.mainSlider->getValue(), c.width, 1.0e-6);
        // The readout is width times 100; for 0.437 that gives 43.7.
        EXPECT_NEAR (editor.displayValue, c.width * 100.0, 1.0e-4);
    }
}

TEST (EditorTick, WhileHiddenNeitherRedrawsNorChangesTheBadge)
{
    struct Case
    {
        bool badgeVisible, updateAvailable;
    };

    const Case cases[] = { { false, true }, { true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("badge ") + (c.badgeVisible ? "shown" : "hidden") + ", update " + (c.updateAvailable ? "known" : "unknown"));
        EditorUnderTest fixture;
        auto& editor = *fixture.editor;
        // Each case sets the badge against the flag, so a tick that synced the badge to the flag
        // would flip it and fail the check.
        editor.notificationButton.setVisible (c.badgeVisible);
        *editor.updateAvailable = c.updateAvailable;
        wipe (editor);

        editor.timerCallback();

        EXPECT_EQ (editor.notificationButton.isVisible(), c.badgeVisible);
        EXPECT_FALSE (editor.isUpdatePending());
        // Any redraw the tick had queued would run here; a picture that is still wiped shows that
        // none was queued.
        editor.handleUpdateNowIfNeeded();
        EXPECT_FALSE (isComposed (editor));
    }
}

TEST (EditorTick, WhileShowingShowsTheBadgeAndQueuesOneRedrawAtATime)
{
    EditorUnderTest fixture;
    auto& editor = *fixture.editor;
    // Adding the editor to the desktop makes isShowing true, which is what switches the tick into
    // its redrawing branch.
    fixture.show();
    ASSERT_TRUE (editor.isShowing());

    *editor.updateAvailable = true;
    wipe (editor);
    editor.timerCallback();

    EXPECT_TRUE (editor.notificationButton.isVisible());
    EXPECT_TRUE (editor.isUpdatePending());
    // The tick only queues the redraw; the picture changes when handleUpdateNowIfNeeded delivers
    // it.
    EXPECT_FALSE (isComposed (editor)) << "the redraw is asynchronous";

    // A second tick while the redraw is pending queues nothing more and draws nothing itself.
    editor.timerCallback();
    EXPECT_TRUE (editor.isUpdatePending());
    EXPECT_FALSE (isComposed (editor));

    editor.handleUpdateNowIfNeeded();
    EXPECT_TRUE (isComposed (editor));
    EXPECT_FALSE (editor.isUpdatePending());

    // Only one redraw was waiting.
    wipe (editor);
    // After the pending update has been delivered, a second call finds nothing to do, so the wiped
    // picture stays wiped.
    editor.handleUpdateNowIfNeeded();
    EXPECT_FALSE (isComposed (editor));

    // The badge follows the flag both ways while showing.
    *editor.updateAvailable = false;
    // Clearing the flag while the editor is showing hides the badge and queues another redraw.
    editor.timerCallback();
    EXPECT_FALSE (editor.notificationButton.isVisible());
    EXPECT_TRUE (editor.isUpdatePending());
}

//==============================================================================
// Presses the left button at a point of the editor, drags straight up in steps and releases,
// through the window's own mouse handling.
void dragUpwards (BrovantaAudioProcessorEditor& editor, juce::Point<float> start, float distance, int steps)
{
    // The editor only has a peer while it is on the desktop, so callers show it first.
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    auto time = juce::Time::currentTimeMillis();
    const juce::ModifierKeys pressed (juce::ModifierKeys::leftButtonModifier);

    const auto send = [&] (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        time += 10;
    };

    // The first event has no buttons held, so it moves the pointer to the start point before the
    // press.
    send (start, {});
    send (start, pressed);

    for (int step = 1; step <= steps; ++step)
        send (start.translated (0.0f, -distance * static_cast<float> (step) / static_cast<float> (steps)), pressed);

    // The release happens at the final point, which ends the drag.
    send (start.translated (0.0f, -distance), {});
}

TEST (EditorWidthSlider, DraggingUpByHalfTheSensitivityRaisesTheWidthInsideOneGesture)
{
    // While a modal dialog is open, the editor would not receive these mouse events.
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "a dialog would block the mouse";

    EditorUnderTest fixture;
    auto& editor = *fixture.editor;
    fixture.setWidth (0.2f);
    // The tick copies the parameter into the slider, so the drag starts from 0.2.
    editor.timerCallback();
    fixture.show();
    ASSERT_NEAR (editor.mainSlider->getValue(), 0.2, 1.0e-9);

    HostEventRecorder host (fixture.processor);
    // Dragging 250 px up is expected to add 0.5, taking 0.2 to 0.7.
    dragUpwards (editor, { 175.0f, 400.0f }, 250.0f, 10);

    EXPECT_NEAR (fixture.processor.mainParam->get(), 0.7f, 1.0e-6f);
    EXPECT_NEAR (editor.mainSlider->getValue(), 0.7, 1.0e-9);

    // The host must see exactly one gesture around the drag, with at least one value change inside
    // it, and the last value change, just before the gesture ends, must carry 0.7.
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front().kind, HostEvent::Kind::gestureBegin);
    EXPECT_EQ (host.events.back().kind, HostEvent::Kind::gestureEnd);
    EXPECT_EQ (host.count (HostEvent::Kind::gestureBegin), 1);
    EXPECT_EQ (host.count (HostEvent::Kind::gestureEnd), 1);
    EXPECT_GE (host.count (HostEvent::Kind::valueChanged), 1);
    EXPECT_NEAR (host.events[host.events.size() - 2].value, 0.7f, 1.0e-6f);
}

TEST (EditorWidthSlider, AChangeWithinFloatRoundingOfTheParameterSendsNothing)
{
    struct Case
    {
        float parameterValue;
        double sliderValue;
        bool hostHearsAChange;
    };

    // The first four cases set the slider to the value the parameter already has and expect
    // silence; the last two move it by 0.001 and 0.25 and expect one change.
    const Case cases[] = {
        { 0.7f, 0.7, false },
        { 0.3f, 0.3, false },
        { 1.0f, 1.0, false },
        { 0.123f, 0.123, false },
        { 0.3f, 0.301, true },
        { 0.25f, 0.5, true },
    };

    // The parameter keeps its value snapped to the 0.001 grid in float arithmetic, which is not
    // always the float nearest to the slider's value: those cases show the tolerance at work.
    int casesWithARoundingDifference = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("parameter " + std::to_string (c.parameterValue) + ", slider " + std::to_string (c.sliderValue));
        EditorUnderTest fixture;
        fixture.setWidth (c.parameterValue);
        auto& editor = *fixture.editor;
        // The editor's timer is stopped and no tick has run, so the slider still holds its value
        // from construction, and setValue below really moves it and fires its callback.
        ASSERT_NE (editor.mainSlider->getValue(), c.sliderValue) << "the slider must move for the case to mean anything";

        // Counts the silent cases where the stored float is not exactly the float nearest the
        // slider's value, so only a tolerance can explain the silence.
        if (! c.hostHearsAChange && ! juce::exactlyEqual (fixture.processor.mainParam->get(), static_cast<float> (c.sliderValue)))
            ++casesWithARoundingDifference;

        HostEventRecorder host (fixture.processor);
        // With sendNotificationSync the slider's callback runs before setValue returns, so any
        // host event is already recorded.
        editor.mainSlider->setValue (c.sliderValue, juce::sendNotificationSync);

        if (c.hostHearsAChange)
        {
            ASSERT_EQ (host.events.size(), 1u);
            EXPECT_EQ (host.events[0].kind, HostEvent::Kind::valueChanged);
            EXPECT_NEAR (host.events[0].value, c.sliderValue, 1.0e-6);
            EXPECT_NEAR (fixture.processor.mainParam->get(), c.sliderValue, 1.0e-6);
        }
        else
        {
            EXPECT_TRUE (host.events.empty());
        }
    }

    // Without at least one such case, the table would not exercise the tolerance at all.
    EXPECT_GT (casesWithARoundingDifference, 0) << "no case differs by float rounding only";
}

TEST (EditorWidthSlider, HostAutomationReachesTheSliderAtTheNextTickWithoutTalkingBack)
{
    EditorUnderTest fixture;
    auto& editor = *fixture.editor;
    fixture.show();
    editor.timerCallback();
    editor.handleUpdateNowIfNeeded();
    const auto before = editor.bgImage.createCopy();

    // The host writes the parameter the way automation does: value only.
    auto& width = static_cast<juce::AudioProcessorParameter&> (*fixture.processor.mainParam);
    width.setValue (fixture.processor.mainParam->convertTo0to1 (0.42f));

    HostEventRecorder host (fixture.processor);
    // The recorder starts after the automation write, so any event it sees comes from the editor
    // reacting to the tick.
    editor.timerCallback();

    EXPECT_NEAR (editor.mainSlider->getValue(), 0.42, 1.0e-6);
    EXPECT_NEAR (editor.displayValue, 42.0, 1.0e-4);
    EXPECT_TRUE (host.events.empty());
    // The tick only queues the redraw, so the picture still equals the one captured before.
    EXPECT_EQ (compareArea (editor.bgImage, before, before.getBounds()).count, 0) << "redrawn only when the update arrives";

    editor.handleUpdateNowIfNeeded();
    EXPECT_GT (compareArea (editor.bgImage, before, before.getBounds()).count, 0);
    // The slider's move back from the tick must not rewrite the parameter or send anything to the
    // host.
    EXPECT_NEAR (fixture.processor.mainParam->get(), 0.42f, 1.0e-6f);
    EXPECT_TRUE (host.events.empty());
}

//==============================================================================
TEST (EditorWindow, Is350By572)
{
    EditorUnderTest fixture;
    EXPECT_EQ (fixture.editor->getWidth(), 350);
    EXPECT_EQ (fixture.editor->getHeight(), 572);
}

TEST (EditorWindow, ControlsLieOverTheirArtwork)
{
    EditorUnderTest fixture;
    auto& editor = *fixture.editor;

    struct Case
    {
        const char* name;
        juce::Component* control;
        juce::Rectangle<int> bounds;
    };

    const Case cases[] = {
        { "enableButton", editor.enableButton, { 13, 10, 44, 44 } },
        { "duoButton", editor.duoButton, { 67, 10, 44, 44 } },
        { "colorButton", &editor.colorButton, { 118, 11, 42, 42 } },
        { "mainSlider", editor.mainSlider, { 0, 68, 350, 454 } },
        { "logoButton", &editor.logoButton, { 162, 10, 186, 50 } },
        { "notificationButton", &editor.notificationButton, { 320, 6, 24, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.control, nullptr);
        EXPECT_EQ (c.control->getBounds(), c.bounds);
        // Every control must be a direct child of the editor, so that its bounds are in editor
        // coordinates.
        EXPECT_EQ (c.control->getParentComponent(), &editor);
    }
}

TEST (EditorWindow, ANewEditorStartsWithoutTheBadgeAnEarlierOneShowed)
{
    BrovantaAudioProcessor processor;

    {
        // The earlier editor shows the badge while on the desktop and is destroyed at the closing
        // brace, before the later one exists.
        BrovantaAudioProcessorEditor earlier (processor);
        earlier.stopTimer();
        earlier.setVisible (true);
        earlier.addToDesktop (0);
        *earlier.updateAvailable = true;
        earlier.timerCallback();
        ASSERT_TRUE (earlier.notificationButton.isVisible());
        earlier.removeFromDesktop();
    }

    BrovantaAudioProcessorEditor later (processor);
    later.stopTimer();
    // The earlier editor set the flag to true, yet the later editor reads false, so the flag is
    // not carried over to a new editor.
    EXPECT_FALSE (later.updateAvailable->load());
    EXPECT_FALSE (later.notificationButton.isVisible());

    // Not even once it is showing and ticking.
    later.setVisible (true);
    later.addToDesktop (0);
    later.timerCallback();
    EXPECT_FALSE (later.notificationButton.isVisible());
    later.removeFromDesktop();
}

TEST (EditorWindow, TheBadgeTakesClicksOnTheLogoCornerOnlyWhileVisible)
{
    EditorUnderTest fixture;
    auto& editor = *fixture.editor;
    // The editor is never added to the desktop here; being visible is enough for getComponentAt.
    editor.setVisible (true); // hit-testing only finds visible components

    struct Case
    {
        bool badgeVisible;
        juce::Point<int> point;
        juce::Component* expected;
    };

    // Points (331, 20) and (321, 11) lie inside both the badge and the logo button, so the hit
    // depends only on the badge's visibility; (200, 30) lies only inside the logo.
    const Case cases[] = {
        { true, { 331, 20 }, &editor.notificationButton },
        { false, { 331, 20 }, &editor.logoButton },
        { true, { 321, 11 }, &editor.notificationButton },
        { false, { 321, 11 }, &editor.logoButton },
        { true, { 200, 30 }, &editor.logoButton },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("point " + c.point.toString().toStdString() + (c.badgeVisible ? ", badge shown" : ", badge hidden"));
        editor.notificationButton.setVisible (c.badgeVisible);
        EXPECT_EQ (editor.getComponentAt (c.point), c.expected);
    }
}

//==============================================================================
// The plug-in's processor with one parameter more, which the editor has no control for.
class ProcessorWithExtraParameter final : public BrovantaAudioProcessor
{
public:
    // The processor takes ownership of the parameter once it is added, so the unique_ptr gives it
    // up.
    explicit ProcessorWithExtraParameter (std::unique_ptr<juce::AudioProcessorParameter> extra)
    {
        addParameter (extra.release());
    }
};

// Collects every top-level AlertWindow named ParamError; other windows are ignored.
std::vector<juce::AlertWindow*> paramErrorBoxes()
{
    std::vector<juce::AlertWindow*> found;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (alert->getName() == "ParamError")
                found.push_back (alert);

    return found;
}

void closeParamErrorBoxes()
{
    // Ending each box's modal state closes it, and the wait then confirms every box is gone before
    // the next case checks that none are open.
    for (auto* alert : paramErrorBoxes())
        alert->exitModalState (0);

    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return paramErrorBoxes().empty(); },
                                    5000.0))
        << "a ParamError box stayed open";
}

TEST (EditorParameterBinding, AnUnknownParameterGetsAWarningInsteadOfAControl)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessorParameter>()> create;
        const char* message; // empty: no box
    };

    // The switch and the float parameter are each expected to raise one warning naming their ID,
    // while the integer parameter is expected to raise none.
    const Case cases[] = {
        { "extra switch dbTest", []
          { return std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ "dbTest", 1 }, "Test", false); },
          "paramID : dbTest" },
        { "extra float dbGain", []
          { return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "dbGain", 1 }, "Gain", 0.0f, 1.0f, 0.5f); },
          "paramID : dbGain" },
        { "extra integer dbSteps", []
          { return std::make_unique<juce::AudioParameterInt> (juce::ParameterID{ "dbSteps", 1 }, "Steps", 0, 4, 0); },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (paramErrorBoxes().empty());
        const juce::String expectedMessage (c.message);

        ProcessorWithExtraParameter processor (c.create());
        auto editor = std::make_unique<BrovantaAudioProcessorEditor> (processor);
        editor->stopTimer();

        // The box may open at once or on the message loop; give it a moment either way.
        const auto expectedBoxes = expectedMessage.isEmpty() ? 0u : 1u;
        // The wait ends early only if more boxes than expected appear; otherwise it runs the full
        // 300 ms, so a box opened late on the message loop is still counted.
        pumpMessagesUntil ([expectedBoxes]
                           { return paramErrorBoxes().size() > expectedBoxes; },
                           300.0);

        const auto boxes = paramErrorBoxes();
        EXPECT_EQ (boxes.size(), expectedBoxes);

        // The box's contents are only read when exactly one box is open, so a wrong count does not
        // also index past the end.
        if (expectedBoxes == 1 && boxes.size() == 1)
        {
            EXPECT_EQ (messageOf (*boxes[0]), expectedMessage);
            EXPECT_EQ (boxes[0]->getAlertType(), juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ (boxes[0]->getNumButtons(), 1);
        }

        // The four parameters' controls are there, and nothing for the extra one.
        EXPECT_TRUE (editor->enableButton != nullptr && editor->enableButton->getName() == "Enable");
        EXPECT_TRUE (editor->duoButton != nullptr && editor->duoButton->getName() == "Duo");
        EXPECT_TRUE (editor->mainSlider != nullptr && editor->mainSlider->getName() == "Wide");
        // Six is the number of controls listed in EditorWindow.ControlsLieOverTheirArtwork.
        EXPECT_EQ (editor->getNumChildComponents(), 6);

        // The extra parameter is the last one added, so its name is what no child control may
        // carry.
        const auto extraName = processor.getParameters().getLast()->getName (100);
        for (auto* child : editor->getChildren())
            EXPECT_NE (child->getName(), extraName);

        // The boxes are closed before the editor is destroyed, so the next case starts with no
        // ParamError box open.
        closeParamErrorBoxes();
        editor.reset();
    }
}
} // namespace
