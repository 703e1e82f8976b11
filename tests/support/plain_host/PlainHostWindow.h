#pragma once

// What the plain hosts share: the host's own top-level X window that the plug-in's editor is
// embedded in, and the checks they run on it. Built on Xlib alone, as the DAWs they stand for are
// (none of them is built on our framework). Xlib's default error handler stays in place, so any X
// error the plug-in causes ends the host, as it ends a DAW.
//
// Everything they find is printed, one "name: value" line each, for the bundle tests to read.
#include "Parameters.h"
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

namespace brovanta::plainhost
{
namespace xtest = brovanta::hosting::xtest;

// Where the host's window sits on the screen.
constexpr int windowX = 40, windowY = 40;

inline int fail (const char* program, const std::string& message)
{
    std::fprintf (stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

// The command line both hosts take: BUNDLE [--click-controls] [--scale S] [--desktop] [--cycles N]
// [--hold T], S from 1 to 4 (the host's zoom, as its display scale). --desktop makes the display
// look like a desktop session's, where a window manager has created its atoms, before the plug-in
// is loaded. --hold keeps the editor open for T seconds after it opened, the host's loop running,
// as a user leaves a plug-in window open (the editor benchmark measures the host meanwhile).
struct Arguments
{
    std::string bundle;
    bool clickControls = false;
    bool desktop = false;
    bool noEditor = false; // the plug-in alone, as the host runs it with its editor closed
    float scale = 1.0f;
    int cycles = 1; // loads, uses and unloads the binary this many times in one process
    double holdSeconds = 0.0;
    bool valid = false;

    Arguments (int argc, char** argv)
    {
        valid = argc >= 2;
        if (valid)
            bundle = argv[1];

        for (int i = 2; i < argc && valid; ++i)
        {
            if (std::strcmp (argv[i], "--click-controls") == 0)
                clickControls = true;
            else if (std::strcmp (argv[i], "--desktop") == 0)
                desktop = true;
            else if (std::strcmp (argv[i], "--no-editor") == 0)
                noEditor = true;
            else if (std::strcmp (argv[i], "--scale") == 0 && i + 1 < argc)
                scale = std::strtof (argv[++i], nullptr);
            else if (std::strcmp (argv[i], "--cycles") == 0 && i + 1 < argc)
                cycles = std::atoi (argv[++i]);
            else if (std::strcmp (argv[i], "--hold") == 0 && i + 1 < argc)
                holdSeconds = std::strtod (argv[++i], nullptr);
            else
                valid = false;
        }

        valid = valid && ! (noEditor && clickControls) && scale >= 1.0f && scale <= 4.0f && cycles >= 1 && holdSeconds >= 0.0 && holdSeconds <= 24.0 * 3600.0;
    }
};

// The host's side of the display: its connection and its window.
class HostWindow
{
public:
    explicit HostWindow (bool asDesktopSession)
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        // Unless asked to, nothing here creates the window manager's atoms: on a server where none
        // has run, they stay missing until somebody creates them.
        if (asDesktopSession)
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);

        std::printf ("bare server: %s\n", XInternAtom (display, "WM_STATE", True) == None ? "yes" : "no");
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;

        if (window != None)
            XDestroyWindow (display, window);

        XCloseDisplay (display);
    }

    // Maps the window, of the editor's size, and gives it the keyboard, as a DAW's window has it.
    void open (int width, int height)
    {
        if (window != None)
            XDestroyWindow (display, window);

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), windowX, windowY,
                                      (unsigned) std::max (1, width), (unsigned) std::max (1, height), 0, 0, 0);
        XSelectInput (display, window, KeyPressMask | StructureNotifyMask);
        XMapWindow (display, window);
        XSync (display, False);
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    void resize (int width, int height)
    {
        XResizeWindow (display, window, (unsigned) std::max (1, width), (unsigned) std::max (1, height));
        XSync (display, False);
    }

    // Which window has the keyboard, told from the host's side.
    std::string describeFocus() const
    {
        const auto focus = xtest::focusedWindow (display);

        if (focus == window)
            return "host window";

        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;

        for (auto w = focus; w != None && w != PointerRoot && XQueryTree (display, w, &root, &parent, &children, &count); w = parent)
        {
            if (children != nullptr)
                XFree (children);

            if (parent == window)
                return "plug-in window";
        }

        char text[64];
        std::snprintf (text, sizeof text, "other window 0x%lx", (unsigned long) focus);
        return text;
    }

    // Takes the host's own events; true when one was a key press on the host's window.
    bool drainEvents()
    {
        bool keyPressed = false;

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            keyPressed = keyPressed || (event.type == KeyPress && event.xkey.window == window);
        }

        return keyPressed;
    }

    Display* const display;
    Window window = None;
};

// Clicks each control of the editor with the server's own pointer and drags the width, reporting
// after each whether the plug-in took the change (`changeSeen` compares before and after) and who
// has the keyboard; then presses a key with the pointer away from the plug-in and reports which
// window it reached.
inline void clickEveryControl (HostWindow& host, int editorWidth, float scale, const xtest::EventLoop& letHostRun,
                               const std::function<std::string (const parameters::Description&)>& stateOf)
{
    struct Control
    {
        const char* name;
        const parameters::Description& parameter;
        int fromX, fromY, toX, toY; // a click where from and to are the same point
    };

    const Control controls[] = {
        { "power toggle", parameters::enable, 35, 32, 35, 32 },
        { "DUO toggle", parameters::duo, 89, 32, 89, 32 },
        { "colour bars", parameters::colour, 139, 32, 139, 32 },
        { "width drag", parameters::width, 175, 420, 175, 250 },
    };

    std::printf ("focus before clicks: %s\n", host.describeFocus().c_str());

    // A point of the editor's picture, on the screen.
    const auto onScreenX = [&] (int x)
    { return windowX + (int) ((float) x * scale + 0.5f); };
    const auto onScreenY = [&] (int y)
    { return windowY + (int) ((float) y * scale + 0.5f); };

    for (const auto& control : controls)
    {
        const auto before = stateOf (control.parameter);

        if (control.fromX == control.toX && control.fromY == control.toY)
            xtest::click (host.display, onScreenX (control.fromX), onScreenY (control.fromY), letHostRun);
        else
            xtest::drag (host.display, onScreenX (control.fromX), onScreenY (control.fromY), onScreenX (control.toX), onScreenY (control.toY), 10, letHostRun);

        letHostRun (200);
        std::printf ("%s changed: %s\n", control.name, stateOf (control.parameter) != before ? "yes" : "no");
        std::printf ("focus after %s: %s\n", control.name, host.describeFocus().c_str());
    }

    host.drainEvents();
    xtest::movePointer (host.display, windowX + editorWidth + 100, windowY + 10);

    bool keyReachedHost = false;
    xtest::typeKey (host.display, XK_space, [&] (int milliseconds)
                    {
                        letHostRun (milliseconds);
                        keyReachedHost = keyReachedHost || host.drainEvents(); });

    std::printf ("key after clicks: %s\n", keyReachedHost ? "host window" : "not the host window");
}
} // namespace brovanta::plainhost
