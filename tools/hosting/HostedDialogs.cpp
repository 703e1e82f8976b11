#include "HostedDialogs.h"
#include "EditorOnScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace brovanta::hosting
{
namespace
{
// One connection of our own to the X server, separate from the framework's.
struct Connection
{
    Connection()
        : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

// Reads a rectangle of the root window: what a user sees there.
juce::Image readScreen (Display* display, juce::Rectangle<int> area)
{
    const auto root = DefaultRootWindow (display);
    auto* grabbed = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);

    if (grabbed == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto value = XGetPixel (grabbed, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value & grabbed->red_mask) >> 16), (juce::uint8) ((value & grabbed->green_mask) >> 8), (juce::uint8) (value & grabbed->blue_mask)));
            }
        }
    }

    XDestroyImage (grabbed);
    return image;
}

juce::Rectangle<int> screenBoundsOf (Display* display, ::Window window)
{
    XWindowAttributes attributes{};

    if (! XGetWindowAttributes (display, window, &attributes))
        return {};

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}
} // namespace

//==============================================================================
std::vector<unsigned long> listTopLevelWindows()
{
    std::vector<unsigned long> windows;
    Connection connection;

    if (connection.display == nullptr)
        return windows;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (connection.display, DefaultRootWindow (connection.display), &root, &parent, &children, &count) == 0)
        return windows;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};

        if (XGetWindowAttributes (connection.display, children[i], &attributes) && attributes.map_state == IsViewable)
            windows.push_back (children[i]);
    }

    if (children != nullptr)
        XFree (children);

    return windows;
}

juce::Image captureNewWindow (const std::vector<unsigned long>& before, int timeoutMilliseconds, int settleMilliseconds, juce::String& error)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    for (;;)
    {
        for (const auto window : listTopLevelWindows())
        {
            if (std::find (before.begin(), before.end(), window) != before.end())
                continue;

            EditorOnScreen::settle (settleMilliseconds);

            Connection connection;
            const auto bounds = screenBoundsOf (connection.display, (::Window) window);

            if (bounds.isEmpty())
                break;

            auto image = readScreen (connection.display, bounds);

            if (! image.isValid())
                error = "the X server refused to show the new window's pixels";

            return image;
        }

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            error = "no new window appeared within " + juce::String (timeoutMilliseconds) + " ms";
            return {};
        }

        EditorOnScreen::settle (20);
    }
}
} // namespace brovanta::hosting
