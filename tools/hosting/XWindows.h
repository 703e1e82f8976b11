#pragma once

// Reading the X server's windows and screen, shared by EditorOnScreen and HostedDialogs. Include
// after the JUCE headers: Xlib defines macros (None, Status, ...) that would clash with them.
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace brovanta::hosting
{
// Xlib reports a failed request through an error handler whose default ends the process. While
// one of these lives, errors of requests on `display` are recorded instead (by the innermost trap,
// when traps nest). For the message thread only.
class ScopedXErrorTrap
{
public:
    explicit ScopedXErrorTrap (Display* displayToWatch);
    ~ScopedXErrorTrap();

    bool anyErrors() const;

private:
    Display* display;
    XErrorHandler previous = nullptr;
    ScopedXErrorTrap* outer = nullptr;
    bool errorSeen = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedXErrorTrap)
};

// A connection of our own to the X server, separate from the framework's, closed with its owner.
struct XConnection
{
    XConnection();
    ~XConnection();

    Display* const display;

    JUCE_DECLARE_NON_COPYABLE (XConnection)
};

// The pixels of an image read from the server (depth 24 or 32 true colour).
juce::Image toImage (XImage& pixels);

// What the screen (the root window) shows in `area`: what a user sees there. An invalid image when
// the server refuses.
juce::Image readScreen (Display* display, juce::Rectangle<int> area);

// A window's area on the screen; empty when the window is gone.
juce::Rectangle<int> screenBoundsOf (Display* display, Window window);

// The top-level windows shown on the screen, bottom first. Other programs' windows come and go
// meanwhile: one that goes is left out.
std::vector<Window> shownTopLevelWindows (Display* display);

// Those of them that this process opened (as their _NET_WM_PID says), bottom first: on a display
// shared with other programs, the only ones that can be ours.
std::vector<Window> shownTopLevelWindowsOfThisProcess (Display* display);
} // namespace brovanta::hosting
