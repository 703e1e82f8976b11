// The helpers that read the X server's windows share the display with every other program on it,
// whose windows come and go at any moment: a window that is gone must be left out, never end the
// test program (Xlib's default answer to a failed request), and only this process's windows may
// be taken for the plug-in's.
// GoogleTest and JUCE first: Xlib defines macros (None, Bool, ...) that clash with them.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "XWindows.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <unistd.h>

namespace
{
namespace hosting = brovanta::hosting;

bool contains (const std::vector<Window>& windows, Window window)
{
    return std::find (windows.begin(), windows.end(), window) != windows.end();
}

// A shown top-level window of another connection, as another program would open it, claiming to
// belong to process `pid`.
Window openWindowClaimingProcess (Display* display, unsigned long pid)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 10, 20, 30, 40, 0, 0, 0);
    XChangeProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&pid), 1);
    XMapWindow (display, window);
    XSync (display, False);
    return window;
}
} // namespace

TEST (XWindows, AWindowThatIsGoneIsLeftOutInsteadOfEndingTheProgram)
{
    const hosting::XConnection reader, otherProgram;
    ASSERT_NE (reader.display, nullptr) << "needs an X display (run under xvfb-run)";
    ASSERT_NE (otherProgram.display, nullptr);

    const auto window = openWindowClaimingProcess (otherProgram.display, (unsigned long) getpid() + 1);

    EXPECT_TRUE (contains (hosting::shownTopLevelWindows (reader.display), window));
    EXPECT_EQ (hosting::screenBoundsOf (reader.display, window), juce::Rectangle<int> (10, 20, 30, 40));

    XDestroyWindow (otherProgram.display, window);
    XSync (otherProgram.display, False);

    EXPECT_TRUE (hosting::screenBoundsOf (reader.display, window).isEmpty());
    EXPECT_FALSE (contains (hosting::shownTopLevelWindows (reader.display), window));

    // A trap inside another records its own errors only.
    hosting::ScopedXErrorTrap outer (reader.display);
    {
        hosting::ScopedXErrorTrap inner (reader.display);
        XWindowAttributes attributes{};
        XGetWindowAttributes (reader.display, window, &attributes);
        EXPECT_TRUE (inner.anyErrors());
    }
    EXPECT_FALSE (outer.anyErrors());
}

TEST (XWindows, OnlyThisProcesssWindowsAreTakenForOurs)
{
    const hosting::XConnection reader, connection;
    ASSERT_NE (reader.display, nullptr) << "needs an X display (run under xvfb-run)";
    ASSERT_NE (connection.display, nullptr);

    const auto ours = openWindowClaimingProcess (connection.display, (unsigned long) getpid());
    const auto another = openWindowClaimingProcess (connection.display, (unsigned long) getpid() + 1);

    const auto shown = hosting::shownTopLevelWindows (reader.display);
    EXPECT_TRUE (contains (shown, ours));
    EXPECT_TRUE (contains (shown, another));

    const auto ofThisProcess = hosting::shownTopLevelWindowsOfThisProcess (reader.display);
    EXPECT_TRUE (contains (ofThisProcess, ours));
    EXPECT_FALSE (contains (ofThisProcess, another));

    XDestroyWindow (connection.display, ours);
    XDestroyWindow (connection.display, another);
    XSync (connection.display, False);
}
