#include "HeadlessDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <thread>
#include <vector>

namespace brovanta::hosting
{
namespace
{
bool& displayStaysBare()
{
    static bool bare = false;
    return bare;
}
} // namespace

void leaveDisplayBare()
{
    displayStaysBare() = true;
}

void prepareHeadlessDisplay()
{
    if (displayStaysBare())
        return;

    // The connection stays open for the life of the process: a server that loses its last client
    // resets and forgets its atoms.
    static Display* const display = []
    {
        // A server whose last client has just left resets, and drops the connections that arrive
        // meanwhile: those fail to open, while a later one (the window system's own) succeeds on
        // the fresh server. So a failure with a display named is tried again, for up to half a
        // second.
        auto* opened = XOpenDisplay (nullptr);
        const auto* displayName = std::getenv ("DISPLAY");
        const bool displayNamed = displayName != nullptr && *displayName != 0;

        for (int attempt = 0; opened == nullptr && displayNamed && attempt < 25; ++attempt)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            opened = XOpenDisplay (nullptr);
        }

        if (opened != nullptr)
        {
            for (auto* name : { "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
                XInternAtom (opened, name, False);

            XFlush (opened);
        }
        return opened;
    }();
    (void) display;
}

namespace
{
// The settings block a desktop's settings daemon publishes (XSETTINGS), integers only, in this
// machine's byte order.
std::vector<unsigned char> xsettingsOfIntegers (std::initializer_list<std::pair<const char*, std::int32_t>> settings)
{
    std::vector<unsigned char> bytes;

    const auto put = [&bytes] (const void* data, size_t size)
    {
        const auto* first = static_cast<const unsigned char*> (data);
        bytes.insert (bytes.end(), first, first + size);
    };
    const auto pad = [&bytes]
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
    };

    const std::uint16_t probe = 1;
    const unsigned char byteOrder = *reinterpret_cast<const unsigned char*> (&probe) == 1 ? LSBFirst : MSBFirst;
    const std::uint32_t serial = 1, count = (std::uint32_t) settings.size();

    put (&byteOrder, 1);
    pad();
    put (&serial, 4);
    put (&count, 4);

    for (const auto& [name, value] : settings)
    {
        const unsigned char type = 0; // integer
        const auto nameLength = (std::uint16_t) std::char_traits<char>::length (name);
        put (&type, 1);
        bytes.push_back (0);
        put (&nameLength, 2);
        put (name, nameLength);
        pad();
        put (&serial, 4);
        put (&value, 4);
    }
    return bytes;
}
} // namespace

ScaledDesktopSettings::ScaledDesktopSettings (int scale)
{
    auto* connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return;

    display = connection;
    const auto root = DefaultRootWindow (connection);
    const auto selection = XInternAtom (connection, "_XSETTINGS_S0", False);

    if (XGetSelectionOwner (connection, selection) != None)
        return;

    const auto dpi = 96 * scale;
    const auto settingsAtom = XInternAtom (connection, "_XSETTINGS_SETTINGS", False);
    const auto settings = xsettingsOfIntegers ({ { "Gdk/WindowScalingFactor", scale }, { "Xft/DPI", dpi * 1024 } });

    const auto window = XCreateSimpleWindow (connection, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty (connection, window, settingsAtom, settingsAtom, 8, PropModeReplace, settings.data(), (int) settings.size());
    XSetSelectionOwner (connection, selection, window, CurrentTime);

    if (XGetSelectionOwner (connection, selection) != window)
    {
        XDestroyWindow (connection, window);
        XSync (connection, False);
        return;
    }

    settingsWindow = window;

    // The X resources: Xft.dpi, added to whatever the server already holds.
    const auto resourcesAtom = XInternAtom (connection, "RESOURCE_MANAGER", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (connection, root, resourcesAtom, 0, 1 << 20, False, XA_STRING, &type, &format, &items, &remaining, &data) == Success && data != nullptr && type == XA_STRING && format == 8)
    {
        hadResources = true;
        previousResources.assign (reinterpret_cast<const char*> (data), items);
    }

    if (data != nullptr)
        XFree (data);

    auto resources = previousResources;
    if (! resources.empty() && resources.back() != '\n')
        resources += '\n';
    resources += "Xft.dpi:\t" + std::to_string (dpi) + "\n";

    XChangeProperty (connection, root, resourcesAtom, XA_STRING, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (resources.data()), (int) resources.size());

    // The work area a window manager publishes; JUCE reads each monitor's scale only when the
    // desktop has one.
    const auto workAreaAtom = XInternAtom (connection, "_NET_WORKAREA", False);
    data = nullptr;

    if (XGetWindowProperty (connection, root, workAreaAtom, 0, 4, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) != Success || data == nullptr || items < 4)
    {
        const long area[] = { 0, 0, DisplayWidth (connection, DefaultScreen (connection)), DisplayHeight (connection, DefaultScreen (connection)) };
        XChangeProperty (connection, root, workAreaAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (area), 4);
        addedWorkArea = true;
    }

    if (data != nullptr)
        XFree (data);

    XSync (connection, False);
}

ScaledDesktopSettings::~ScaledDesktopSettings()
{
    auto* connection = static_cast<Display*> (display);

    if (connection == nullptr)
        return;

    if (settingsWindow != 0)
    {
        const auto root = DefaultRootWindow (connection);
        const auto resourcesAtom = XInternAtom (connection, "RESOURCE_MANAGER", False);

        if (hadResources)
            XChangeProperty (connection, root, resourcesAtom, XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (previousResources.data()), (int) previousResources.size());
        else
            XDeleteProperty (connection, root, resourcesAtom);

        if (addedWorkArea)
            XDeleteProperty (connection, root, XInternAtom (connection, "_NET_WORKAREA", False));

        XDestroyWindow (connection, (Window) settingsWindow);
    }

    XCloseDisplay (connection);
}
} // namespace brovanta::hosting
