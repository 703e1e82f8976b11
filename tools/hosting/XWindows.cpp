/*
 * X-server helpers built around Xlib. They turn Xlib's fatal default error handling into a flag
 * through nestable traps, keep a private connection, convert server images into JUCE images, read
 * the screen and window bounds, and list this process's shown top-level windows. The queries wrap
 * their requests in ScopedXErrorTrap, because another program's window can vanish between listing
 * it and asking about it.
 */
#include "XWindows.h"

#include <X11/Xatom.h>

#include <unistd.h>

namespace brovanta::hosting
{
namespace
{
// This holds the innermost live trap, which is shared by the one error handler. Each trap saves
// the trap it replaced and restores it, so traps must end in the reverse of the order they began.
ScopedXErrorTrap*& innermostTrap()
{
    static ScopedXErrorTrap* trap = nullptr;
    return trap;
}
} // namespace

ScopedXErrorTrap::ScopedXErrorTrap (Display* displayToWatch)
    : display (displayToWatch), outer (innermostTrap())
{
    // Syncing first delivers errors from earlier requests to the previous handler, not to this
    // trap.
    XSync (display, False);
    innermostTrap() = this;
    // The lambda captures nothing, so it converts to the plain function pointer Xlib needs. It
    // flags the innermost trap and returns 0, which lets the process go on.
    previous = XSetErrorHandler ([] (Display*, XErrorEvent*) -> int
                                 {
                                     if (auto* trap = innermostTrap())
                                         trap->errorSeen = true;
                                     return 0; });
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    // Errors of the requests made meanwhile reach this trap, not the handler restored here.
    XSync (display, False);
    XSetErrorHandler (previous);
    innermostTrap() = outer;
}

bool ScopedXErrorTrap::anyErrors() const
{
    // Syncing makes every outstanding request's error arrive before the flag is read.
    XSync (display, False);
    return errorSeen;
}

XConnection::XConnection()
    : display (XOpenDisplay (nullptr))
{
}

XConnection::~XConnection()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

juce::Image toImage (XImage& pixels)
{
    // A zero mask falls back to the usual 8-bit-per-channel RGB layout.
    const auto red = pixels.red_mask != 0 ? pixels.red_mask : 0xff0000ul;
    const auto green = pixels.green_mask != 0 ? pixels.green_mask : 0x00ff00ul;
    const auto blue = pixels.blue_mask != 0 ? pixels.blue_mask : 0x0000fful;

    // This shifts value and mask right until the mask's lowest bit is set. For example, with mask
    // 0xff0000 and pixel 0x123456, the masked value 0x120000 shifts right by 16 to give 0x12.
    const auto channel = [] (unsigned long value, unsigned long mask)
    {
        while ((mask & 1ul) == 0)
        {
            mask >>= 1;
            value >>= 1;
        }
        return (juce::uint8) (value & mask);
    };

    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto value = XGetPixel (&pixels, x, y);
            data.setPixelColour (x, y, juce::Colour (channel (value & red, red), channel (value & green, green), channel (value & blue, blue)));
        }
    }
    return image;
}

juce::Image readScreen (Display* display, juce::Rectangle<int> area)
{
    juce::Image image;
    ScopedXErrorTrap trap (display);

    // The grabbed image is converted only if no error reached the trap; it is freed in either
    // case.
    if (auto* grabbed = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        if (! trap.anyErrors())
            image = toImage (*grabbed);
        XDestroyImage (grabbed);
    }
    return image;
}

juce::Rectangle<int> screenBoundsOf (Display* display, Window window)
{
    if (window == None)
        return {};

    ScopedXErrorTrap trap (display);
    XWindowAttributes attributes{};

    if (! XGetWindowAttributes (display, window, &attributes))
        return {};

    int x = 0, y = 0;
    Window child = None;

    // Translating the window's origin to the root gives its screen position through any parent
    // windows, such as a frame.
    if (! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) || trap.anyErrors())
        return {};

    return { x, y, attributes.width, attributes.height };
}

std::vector<Window> shownTopLevelWindows (Display* display)
{
    std::vector<Window> shown;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;

    // XQueryTree lists the root's children in stacking order, bottom first. A zero status gives an
    // empty list.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return shown;

    {
        // A window destroyed since the tree was read fails its request.
        ScopedXErrorTrap trap (display);

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};

            // The attributes start zeroed, so a failed request leaves map_state as IsUnmapped.
            // Such a window is therefore skipped, along with unmapped and unviewable ones.
            if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                shown.push_back (children[i]);
        }
    }

    if (children != nullptr)
        XFree (children);

    return shown;
}

std::vector<Window> shownTopLevelWindowsOfThisProcess (Display* display)
{
    // Xlib returns 32-bit properties as longs, which is why the value is read as an unsigned long.
    // Windows without a _NET_WM_PID are left out.
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    const auto thisProcess = (unsigned long) getpid();
    std::vector<Window> ours;
    // This trap covers the property reads of windows that may have gone since they were listed.
    ScopedXErrorTrap trap (display);

    for (const auto window : shownTopLevelWindows (display))
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success
            && data != nullptr && format == 32 && items == 1 && *reinterpret_cast<unsigned long*> (data) == thisProcess)
            ours.push_back (window);

        if (data != nullptr)
            XFree (data);
    }
    return ours;
}
} // namespace brovanta::hosting
