// The open editor redraws only what changes, and what the window shows after every tick is still,
// pixel for pixel, the picture a whole composition gives for the same values, at display scales
// 1, 2 and 3. The window's pixels are read back from the X server.
#include "EditorFixture.h"
#include "editor/EditorPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace brovanta::editortests;
using brovanta::testing::pumpMessagesFor;
namespace picture = brovanta::picture;

//==============================================================================
// Reads top-level windows whole from the X server, even where they reach beyond the screen: the
// server keeps each one's contents in a pixmap of its own (Composite redirection) for as long as
// this connection is open, so it stays open for the life of the test program.
class WindowReader
{
public:
    static WindowReader& instance()
    {
        static WindowReader reader;
        return reader;
    }

    bool isAvailable() const { return redirected; }

    // The window's pixels, opaque; invalid when the server will not give them.
    juce::Image read (Window window) const
    {
        XSync (display, False);
        XWindowAttributes attributes{};

        if (! XGetWindowAttributes (display, window, &attributes))
            return {};

        const auto pixmap = XCompositeNameWindowPixmap (display, window);
        auto* pixels = XGetImage (display, pixmap, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
        juce::Image image;

        if (pixels != nullptr)
        {
            image = juce::Image (juce::Image::ARGB, pixels->width, pixels->height, false);
            juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < pixels->height; ++y)
            {
                for (int x = 0; x < pixels->width; ++x)
                {
                    // A pixmap's image carries no colour masks: 24-bit true colour, as the server's visuals are.
                    const auto value = XGetPixel (pixels, x, y);
                    out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value >> 16) & 0xff), (juce::uint8) ((value >> 8) & 0xff), (juce::uint8) (value & 0xff)));
                }
            }

            XDestroyImage (pixels);
        }

        XFreePixmap (display, pixmap);
        return image;
    }

private:
    WindowReader()
        : display (XOpenDisplay (nullptr))
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 2;

        if (display != nullptr && XCompositeQueryExtension (display, &eventBase, &errorBase)
            && XCompositeQueryVersion (display, &major, &minor) && (major > 0 || minor >= 2))
        {
            XCompositeRedirectSubwindows (display, DefaultRootWindow (display), CompositeRedirectAutomatic);
            XSync (display, False);
            redirected = true;
        }
    }

    Display* display = nullptr;
    bool redirected = false;
};

// The picture for the values the editor's controls and parameters hold now, composed whole into a
// new image.
juce::Image wholeComposition (const EditorUnderTest& fixture, float scale)
{
    const auto& editor = *fixture.editor;
    picture::PictureState state;
    state.width = editor.mainSlider->getValue();
    state.readoutValue = editor.displayValue;
    state.colour = fixture.processor.colorParam->get();
    state.enableOn = editor.enableButton->getToggleState();
    state.duoOn = editor.duoButton->getToggleState();
    state.thumbRadius = editor.mainSlider->getLookAndFeel().getSliderThumbRadius (*editor.mainSlider);

    juce::Image whole;
    picture::composeAtScale (whole, state, scale);
    return whole;
}

// The differences between two pictures outside one area (the badge, which draws itself over the
// picture), compared by colour.
PixelDifferences compareOutside (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> left)
{
    if (actual.getBounds() != expected.getBounds())
        return { 1, {}, " sizes " + actual.getBounds().toString().toStdString() + " and " + expected.getBounds().toString().toStdString() };

    const juce::Image::BitmapData actualPixels (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedPixels (expected, juce::Image::BitmapData::readOnly);
    PixelDifferences differences;

    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            if (left.contains (x, y))
                continue;

            // The window holds no alpha: colours alone are compared.
            const auto c = actualPixels.getPixelColour (x, y).withAlpha ((juce::uint8) 255);
            const auto d = expectedPixels.getPixelColour (x, y).withAlpha ((juce::uint8) 255);

            if (c != d && ++differences.count <= 5)
                differences.firstFew += " (" + std::to_string (x) + "," + std::to_string (y) + "): " + describe (c) + " instead of " + describe (d) + ";";
        }
    }

    return differences;
}
} // namespace

//==============================================================================
TEST (EditorRedraw, AfterEveryTickTheWindowShowsTheWholeCompositionOfItsValues)
{
    auto& reader = WindowReader::instance();
    ASSERT_TRUE (reader.isAvailable()) << "the X server cannot keep window contents (Composite)";

    for (const auto scale : { 1.0f, 2.0f, 3.0f })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        EditorUnderTest fixture;
        auto& editor = *fixture.editor;

        // The host's window holds the editor and takes the size the editor's scale gives it, as
        // the plug-in wrappers' windows do.
        juce::Component hostWindow;
        hostWindow.addAndMakeVisible (editor);
        const auto setScale = [&] (float newScale)
        {
            editor.setScaleFactor (newScale);
            hostWindow.setSize (editor.getBoundsInParent().getWidth(), editor.getBoundsInParent().getHeight());
        };
        setScale (scale);
        auto currentScale = scale;
        hostWindow.setVisible (true);
        hostWindow.addToDesktop (0);

        auto* peer = hostWindow.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        // One tick as the timer makes it, the redraw it asks for, and the window's own repaint;
        // then the window against a whole composition of the same values, and the composed
        // picture itself.
        const auto tickAndCompare = [&] (const std::string& step)
        {
            SCOPED_TRACE (step);
            editor.timerCallback();
            editor.handleUpdateNowIfNeeded();

            const auto expected = wholeComposition (fixture, currentScale);
            const auto badge = editor.notificationButton.isVisible() ? (editor.notificationButton.getBounds().toFloat() * currentScale).getSmallestIntegerContainer()
                                                                     : juce::Rectangle<int>();

            ASSERT_EQ (editor.bgImage.getBounds(), expected.getBounds());
            const auto composed = compareArea (editor.bgImage, expected, expected.getBounds());
            EXPECT_EQ (composed.count, 0) << "the composed picture differs:" << composed.firstFew;

            // The window system delivers the repaint when it is ready for it.
            PixelDifferences shown;
            for (int attempt = 0; attempt < 50; ++attempt)
            {
                peer->performAnyPendingRepaintsNow();
                pumpMessagesFor (attempt == 0 ? 5.0 : 20.0);
                shown = compareOutside (reader.read (window), expected, badge);

                if (shown.count == 0)
                    break;
            }
            EXPECT_EQ (shown.count, 0) << "the window shows another picture:" << shown.firstFew;
        };

        // A tick that finds nothing changed queues no redraw, and the window stays right.
        const auto idleTick = [&] (const std::string& step)
        {
            tickAndCompare (step);
            editor.timerCallback();
            EXPECT_FALSE (editor.isUpdatePending()) << step << ": a tick with nothing changed asked for a redraw";
        };

        fixture.setColour (1);
        idleTick ("the window's first look");

        for (const auto width : { 0.25f, 0.5f, 0.501f, 0.999f, 1.0f, 0.0f, 0.151f, 0.152f, 0.75f })
        {
            fixture.setWidth (width);
            tickAndCompare ("width " + std::to_string (width));
        }
        idleTick ("after the width steps");

        // A drag through the window's own mouse handling, a tick after each move.
        {
            const auto start = hostWindow.getLocalPoint (&editor, juce::Point<float> (175.0f, 400.0f));
            const auto before = fixture.processor.mainParam->get();
            bool widthMoved = false;
            auto time = juce::Time::currentTimeMillis();
            const juce::ModifierKeys pressed (juce::ModifierKeys::leftButtonModifier);
            const auto send = [&] (juce::Point<float> position, juce::ModifierKeys modifiers)
            {
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
                time += 50;
            };

            send (start, {});
            send (start, pressed);

            for (int step = 1; step <= 12; ++step)
            {
                send (start.translated (0.0f, (float) (step <= 6 ? -step : step - 12) * 9.0f * currentScale), pressed);
                widthMoved = widthMoved || ! juce::exactlyEqual (fixture.processor.mainParam->get(), before);
                tickAndCompare ("drag move " + std::to_string (step));
            }

            send (start, {});
            EXPECT_TRUE (widthMoved) << "the drag did not reach the width";
            fixture.setWidth (0.8f);
            tickAndCompare ("after the drag");
        }

        for (const auto colour : { 2, 0, 1 })
        {
            fixture.setColour (colour);
            tickAndCompare ("colour " + std::to_string (colour));
        }

        for (const auto on : { true, false })
        {
            fixture.setDuo (on);
            tickAndCompare (std::string ("DUO ") + (on ? "on" : "off"));
        }

        for (const auto on : { false, true })
        {
            fixture.setEnable (on);
            tickAndCompare (std::string ("enable ") + (on ? "on" : "off"));
        }

        // Two changes between one tick and the next.
        fixture.setColour (2);
        fixture.setWidth (0.3f);
        tickAndCompare ("colour and width together");

        *editor.updateAvailable = true;
        tickAndCompare ("the badge appearing");
        EXPECT_TRUE (editor.notificationButton.isVisible());
        idleTick ("with the badge");

        // The host changes the display scale, and back.
        const auto otherScale = juce::exactlyEqual (scale, 2.0f) ? 3.0f : 2.0f;
        for (const auto next : { otherScale, scale })
        {
            setScale (next);
            currentScale = next;
            tickAndCompare ("scale changed to " + std::to_string (next));
            fixture.setWidth (next > 2.0f ? 0.6f : 0.4f);
            tickAndCompare ("width after the scale change");
        }
        idleTick ("at the end");
    }
}

//==============================================================================
// An expose is served even when Xlib has already read it from the connection: any round trip
// (a reply waited for, as the tick's look at whether the window is showing) reads whatever events
// came before the reply into Xlib's own queue and leaves the socket empty, so nothing wakes the
// event loop for them. A window that then waits
// for the next event to arrive stays damaged, or, as an embedded editor that never learns its
// size, black.
TEST (EditorRedraw, AnExposeThatXlibHasAlreadyReadIsServed)
{
    auto& reader = WindowReader::instance();
    ASSERT_TRUE (reader.isAvailable()) << "the X server cannot keep window contents (Composite)";

    EditorUnderTest fixture;
    auto& editor = *fixture.editor;
    fixture.setColour (1);
    fixture.setWidth (0.6f);
    fixture.show();

    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    editor.timerCallback();
    editor.handleUpdateNowIfNeeded();
    const auto expected = wholeComposition (fixture, 1.0f);
    const auto shown = [&] { return compareOutside (reader.read (window), expected, {}); };
    ASSERT_TRUE (brovanta::testing::pumpMessagesUntil ([&] { return shown().count == 0; }, 3000)) << shown().firstFew;

    // Another client paints over part of the window and sends the expose a window system sends.
    const juce::Rectangle<int> damage (40, 100, 200, 150);
    {
        auto* other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);
        auto gc = XCreateGC (other, window, 0, nullptr);
        XSetForeground (other, gc, BlackPixel (other, DefaultScreen (other)));
        XFillRectangle (other, window, gc, damage.getX(), damage.getY(), (unsigned) damage.getWidth(), (unsigned) damage.getHeight());
        XFreeGC (other, gc);

        XEvent expose{};
        expose.xexpose.type = Expose;
        expose.xexpose.window = window;
        expose.xexpose.x = damage.getX();
        expose.xexpose.y = damage.getY();
        expose.xexpose.width = damage.getWidth();
        expose.xexpose.height = damage.getHeight();
        XSendEvent (other, window, False, ExposureMask, &expose);
        XSync (other, False);
        XCloseDisplay (other);
    }

    // The editor's next tick asks the X server whether its window is showing: that reply comes
    // after the expose, so the expose now waits in Xlib's queue. The tick itself finds nothing
    // changed and asks for no redraw.
    editor.timerCallback();
    EXPECT_FALSE (editor.isUpdatePending());
    EXPECT_GT (shown().count, 0) << "the damage did not reach the window";

    EXPECT_TRUE (brovanta::testing::pumpMessagesUntil ([&] { return shown().count == 0; }, 1500)) << "the damaged part stays:" << shown().firstFew;
}
