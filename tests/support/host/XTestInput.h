#pragma once

// A user's own mouse and keyboard, played through the X server's test extension (XTest): the
// server moves its pointer and delivers each press to whichever window is under the pointer, or
// holds the input focus, exactly as for real input, window manager and focus rules included.
// The pointer and keyboard belong to the whole display, so this is for displays a test program
// has to itself. Plain Xlib, so that hosts built without JUCE use it too.
//
// Between the steps of a gesture, `letProgramRun` runs the program's event loop for the given
// milliseconds, so that it sees each event as it would see a user's.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>

namespace brovanta::hosting::xtest
{
using EventLoop = std::function<void (int milliseconds)>;

// True when the server offers the test extension.
inline bool available (Display* display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
}

inline void movePointer (Display* display, int x, int y)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XSync (display, False);
}

// A left-button drag between two points of the screen, in `steps` moves (none: a click).
inline void drag (Display* display, int fromX, int fromY, int toX, int toY, int steps, const EventLoop& letProgramRun)
{
    movePointer (display, fromX, fromY);
    letProgramRun (30);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XSync (display, False);
    letProgramRun (30);

    for (int step = 1; step <= steps; ++step)
    {
        movePointer (display, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
        letProgramRun (20);
    }

    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XSync (display, False);
    letProgramRun (100);
}

// A left click at a point of the screen: a drag that does not move.
inline void click (Display* display, int x, int y, const EventLoop& letProgramRun)
{
    drag (display, x, y, x, y, 0, letProgramRun);
}

// Presses and releases one key, given as a key symbol (XK_space, XK_Escape, ...).
inline void typeKey (Display* display, KeySym key, const EventLoop& letProgramRun)
{
    const auto code = XKeysymToKeycode (display, key);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XSync (display, False);
    letProgramRun (20);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XSync (display, False);
    letProgramRun (100);
}

// The window that holds the input focus (None, PointerRoot or a window).
inline Window focusedWindow (Display* display)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    return focus;
}
} // namespace brovanta::hosting::xtest
