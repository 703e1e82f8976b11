/*
 * Opens a processor's editor as a desktop window on an X display, and reads and drives that window
 * through a separate X connection that lives as long as the process. Pixels come from the
 * per-window pixmaps Composite keeps, or from the screen when that fails; pointer events are
 * synthetic, sent to the innermost window under a point with server timestamps that always rise.
 * The host window is the editor's JUCE peer and the plug-in window is the innermost window at its
 * centre. settle() runs JUCE's message loop, which the editor needs in order to draw and react, so
 * click, drag and captureWhenDrawn alternate events with settling.
 */
#include "EditorOnScreen.h"
#include "HeadlessDisplay.h"
#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>

namespace brovanta::hosting
{
namespace
{
// The connection through which windows are read and input is sent. It stays open for the life of
// the process: the X server keeps every top-level window's contents in a pixmap of its own
// (Composite redirection) only while the client that asked for it is connected.
Display* inspectionDisplay()
{
    // Opened once, on first use. Version 0.2 is asked for because naming a window's pixmap needs
    // it; automatic redirection keeps windows drawn on screen while the server holds their
    // pixmaps.
    static Display* const display = []
    {
        auto* opened = XOpenDisplay (nullptr);

        if (opened != nullptr)
        {
            int eventBase = 0, errorBase = 0, major = 0, minor = 2;

            if (XCompositeQueryExtension (opened, &eventBase, &errorBase) && XCompositeQueryVersion (opened, &major, &minor) && (major > 0 || minor >= 2))
            {
                for (int screen = 0; screen < ScreenCount (opened); ++screen)
                    XCompositeRedirectSubwindows (opened, RootWindow (opened, screen), CompositeRedirectAutomatic);
            }

            // The redirection has to be in effect on the server before any window is read.
            XSync (opened, False);
        }
        return opened;
    }();
    return display;
}

// The X server's idea of the time: the timestamp of a change to a property of a window of ours.
Time serverTime (Display* display)
{
    // Created once, with the display of the first call; the 1x1 window is never mapped.
    static const Window probe = [display]
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        return window;
    }();

    const auto atom = XInternAtom (display, "BROVANTA_TIME_PROBE", False);
    // Appending zero bytes still counts as a change, so the server sends a PropertyNotify stamped
    // with its current time; XWindowEvent blocks until it arrives.
    XChangeProperty (display, probe, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);

    XEvent event;
    XWindowEvent (display, probe, PropertyChangeMask, &event);
    return event.xproperty.time;
}

// The innermost window under a point of the screen, searched from `top` down, and the point in
// that window's coordinates.
Window innermostWindowAt (Display* display, Window top, juce::Point<int> onScreen, juce::Point<int>& local)
{
    const auto root = DefaultRootWindow (display);
    auto window = top;

    for (;;)
    {
        Window child = None;
        int x = 0, y = 0;

        // Each pass finds the child of `window` under the point; when there is none, `window` is
        // the innermost and `local` holds the point in its coordinates. For a host window with one
        // embedded plug-in window, the first pass gives that child and the second finds no further
        // child.
        if (! XTranslateCoordinates (display, root, window, onScreen.x, onScreen.y, &x, &y, &child))
            break;

        local = { x, y };

        if (child == None)
            break;

        window = child;
    }
    return window;
}
} // namespace

EditorOnScreen::EditorOnScreen (juce::AudioProcessor& processor, float scale, juce::String& error)
{
    prepareHeadlessDisplay();

    // A missing primary display means JUCE sees no screen to put the window on.
    if (inspectionDisplay() == nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        error = "no X display to open the editor on (run under xvfb-run)";
        return;
    }

    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
    {
        error = "the plug-in has no editor";
        return;
    }

    // Placed at 40, 40, the same place HostProcess assumes when no "at:" line comes.
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (false);

    // A host learns its zoom once the window is up, and passes it on to the plug-in.
    if (! juce::approximatelyEqual (scale, 1.0f))
        editor->setScaleFactor (scale);
}

EditorOnScreen::~EditorOnScreen()
{
    if (editor == nullptr)
        return;

    // Closed as a host closes a plug-in window: the editor goes, taking its desktop window along.
    editor.reset();
    // Lets the message loop handle the window's removal before the object is gone.
    settle (50);
}

void EditorOnScreen::settle (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// None before the editor is on the desktop, or when the plug-in has no editor.
unsigned long EditorOnScreen::getHostWindow() const
{
    if (editor != nullptr)
        if (auto* peer = editor->getPeer())
            return (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();

    return None;
}

juce::Rectangle<int> EditorOnScreen::getHostWindowArea() const
{
    auto* display = inspectionDisplay();
    return display != nullptr ? screenBoundsOf (display, getHostWindow()) : juce::Rectangle<int>();
}

// When the host window has no child at its centre, the host window itself is returned.
unsigned long EditorOnScreen::getPluginWindow() const
{
    auto* display = inspectionDisplay();
    const auto host = getHostWindowArea();

    if (display == nullptr || host.isEmpty())
        return None;

    juce::Point<int> local;
    return innermostWindowAt (display, getHostWindow(), host.getCentre(), local);
}

juce::Rectangle<int> EditorOnScreen::getPluginWindowArea() const
{
    auto* display = inspectionDisplay();
    const auto plugin = getPluginWindow();
    return display != nullptr && plugin != None ? screenBoundsOf (display, plugin) : juce::Rectangle<int>();
}

juce::Image EditorOnScreen::capture (juce::String& error) const
{
    return read (getHostWindowArea().withZeroOrigin(), error);
}

juce::Colour EditorOnScreen::pixelAt (juce::Point<int> position, juce::String& error) const
{
    // A read that fails yields a default Colour, with `error` saying why.
    const auto pixel = read ({ position.x, position.y, 1, 1 }, error);
    return pixel.isValid() ? pixel.getPixelAt (0, 0) : juce::Colour();
}

juce::Image EditorOnScreen::read (juce::Rectangle<int> part, juce::String& error) const
{
    return readWindow (getHostWindow(), part, error);
}

juce::Image readWindow (unsigned long windowHandle, juce::Rectangle<int> part, juce::String& error)
{
    auto* display = inspectionDisplay();
    const auto window = (Window) windowHandle;
    const auto area = display != nullptr ? screenBoundsOf (display, window) : juce::Rectangle<int>();

    if (display == nullptr || window == None || area.isEmpty())
    {
        error = "the window is not on screen";
        return {};
    }

    // Clipped to the window: for a 400x300 window, part (350, 250, 100, 100) becomes (350, 250,
    // 50, 50).
    part = part.getIntersection (area.withZeroOrigin());

    if (part.isEmpty())
    {
        error = "nothing of the window lies there";
        return {};
    }

    juce::Image image;
    {
        // Errors are trapped, so a window the server keeps no pixmap for gives an empty image and
        // the screen fallback below.
        ScopedXErrorTrap trap (display);
        const auto pixmap = XCompositeNameWindowPixmap (display, window);
        XImage* pixels = trap.anyErrors() ? nullptr : XGetImage (display, pixmap, part.getX(), part.getY(), (unsigned) part.getWidth(), (unsigned) part.getHeight(), AllPlanes, ZPixmap);

        if (pixels != nullptr && ! trap.anyErrors())
            image = toImage (*pixels);

        if (pixels != nullptr)
            XDestroyImage (pixels);

        XFreePixmap (display, pixmap);
    }

    // Without Composite, what the screen shows of the window has to do.
    if (! image.isValid())
    {
        // Moves the window-relative part back to screen coordinates.
        image = readScreen (display, part + area.getPosition());

        if (! image.isValid())
            error = "the X server refused to show the window's pixels";
    }

    return image;
}

namespace
{
// A picture counts as blank when every channel of every pixel is 16 or less: (16, 16, 16) is
// blank, (17, 0, 0) is not.
bool blank (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = pixels.getPixelColour (x, y); std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) > 16)
                return false;

    return true;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                return false;

    return true;
}
} // namespace

// Drawn means two captures 100 ms apart are identical and not blank. An invalid capture returns at
// once; on timeout the last capture is returned with `error` set.
juce::Image EditorOnScreen::captureWhenDrawn (juce::String& error, int timeoutMilliseconds) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    auto previous = capture (error);

    for (;;)
    {
        settle (100);
        auto current = capture (error);

        if (! current.isValid())
            return current;

        if (! blank (current) && samePixels (current, previous))
            return current;

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            error = blank (current) ? "the editor drew nothing" : "the editor's picture kept changing";
            return current;
        }

        previous = current;
    }
}

void EditorOnScreen::sendPointerEvent (int type, juce::Point<int> position, unsigned int state) const
{
    auto* display = inspectionDisplay();
    const auto host = getHostWindowArea();

    if (display == nullptr || host.isEmpty())
        return;

    const auto onScreen = host.getPosition() + position;
    juce::Point<int> local;
    const auto target = innermostWindowAt (display, getHostWindow(), onScreen, local);

    // Successive events carry successive server times, as a real pointer's do.
    static Time lastTime = 0;
    // Each event's time is later than the one before, even when the server's clock has not moved:
    // server time 5000 twice gives 5000, then 5001.
    lastTime = std::max (serverTime (display), lastTime + 1);

    // Motion and button events share their layout up to the state; each then names what it adds.
    const auto address = [&] (auto& pointer)
    {
        pointer.type = type;
        pointer.window = target;
        pointer.root = DefaultRootWindow (display);
        pointer.time = lastTime;
        pointer.x = local.x;
        pointer.y = local.y;
        pointer.x_root = onScreen.x;
        pointer.y_root = onScreen.y;
        pointer.state = state;
        pointer.same_screen = True;
    };

    // Zeroed, so the fields set by neither branch stay 0.
    XEvent event{};
    long mask = 0;

    if (type == MotionNotify)
    {
        address (event.xmotion);
        event.xmotion.is_hint = NotifyNormal;
        mask = PointerMotionMask | ButtonMotionMask | Button1MotionMask;
    }
    else
    {
        address (event.xbutton);
        event.xbutton.button = Button1;
        mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    }

    // With propagate True, an event that no client selected on the target goes on to its
    // ancestors.
    XSendEvent (display, target, True, mask, &event);
    XFlush (display);
}

void EditorOnScreen::click (juce::Point<int> position) const
{
    sendPointerEvent (MotionNotify, position, 0);
    settle (30);
    sendPointerEvent (ButtonPress, position, 0);
    settle (30);
    // An X event's state is what held before it, so the press carries no button and the release
    // carries Button1.
    sendPointerEvent (ButtonRelease, position, Button1Mask);
    settle (100);
}

void EditorOnScreen::drag (juce::Point<int> from, juce::Point<int> to, int steps) const
{
    sendPointerEvent (MotionNotify, from, 0);
    settle (30);
    sendPointerEvent (ButtonPress, from, 0);
    settle (30);

    for (int step = 1; step <= steps; ++step)
    {
        // Integer steps end exactly on `to`: from (0, 0) to (100, 0) in 3 steps gives x = 33, 66,
        // 100. With 0 steps or fewer, only the press and release are sent.
        const auto at = from + ((to - from) * step) / steps;
        sendPointerEvent (MotionNotify, at, Button1Mask);
        settle (20);
    }

    sendPointerEvent (ButtonRelease, to, Button1Mask);
    settle (100);
}

int EditorOnScreen::countShownWindowsOfThisProcess() const
{
    auto* display = inspectionDisplay();
    // 0 when there is no display.
    return display != nullptr ? (int) shownTopLevelWindowsOfThisProcess (display).size() : 0;
}
} // namespace brovanta::hosting
