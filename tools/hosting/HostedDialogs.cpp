#include "HostedDialogs.h"
#include "HeadlessDisplay.h"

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

// The innermost window under a point of the screen, and the point in its coordinates.
::Window windowAt (Display* display, juce::Point<int> screenPoint, juce::Point<int>& local)
{
    const auto root = DefaultRootWindow (display);
    ::Window current = root;
    int x = screenPoint.x, y = screenPoint.y;

    for (;;)
    {
        ::Window child = 0;

        if (! XTranslateCoordinates (display, root, current, screenPoint.x, screenPoint.y, &x, &y, &child) || child == 0)
            break;

        current = child;
    }

    local = { x, y };
    return current;
}

void sendButton (Display* display, ::Window window, juce::Point<int> local, juce::Point<int> screenPoint, bool press)
{
    XEvent event{};
    auto& button = event.xbutton;
    button.type = press ? ButtonPress : ButtonRelease;
    button.display = display;
    button.window = window;
    button.root = DefaultRootWindow (display);
    button.subwindow = 0;
    button.time = CurrentTime;
    button.x = local.x;
    button.y = local.y;
    button.x_root = screenPoint.x;
    button.y_root = screenPoint.y;
    button.state = press ? 0 : Button1Mask;
    button.button = Button1;
    button.same_screen = True;

    XSendEvent (display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush (display);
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
OpenEditorWindow::OpenEditorWindow (juce::AudioProcessor& processor, juce::Point<int> screenPosition, juce::String& error)
{
    prepareHeadlessDisplay();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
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

    editor->setTopLeftPosition (screenPosition);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (false);
}

OpenEditorWindow::~OpenEditorWindow()
{
    // Closed as a host closes a plug-in window: the editor goes, taking its dialogs along.
    editor.reset();
    settle (50);
}

juce::Rectangle<int> OpenEditorWindow::getScreenBounds() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

void OpenEditorWindow::settle (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool OpenEditorWindow::click (juce::Point<int> point, juce::String& error)
{
    Connection connection;

    if (connection.display == nullptr || editor == nullptr)
    {
        error = "no editor on an X display to click";
        return false;
    }

    const auto screenPoint = getScreenBounds().getPosition() + point;
    juce::Point<int> local;
    const auto window = windowAt (connection.display, screenPoint, local);

    sendButton (connection.display, window, local, screenPoint, true);
    settle (30);
    sendButton (connection.display, window, local, screenPoint, false);
    settle (30);
    return true;
}

juce::Colour OpenEditorWindow::pixelAt (juce::Point<int> point, juce::String& error) const
{
    Connection connection;

    if (connection.display == nullptr || editor == nullptr)
    {
        error = "no editor on an X display to look at";
        return {};
    }

    const auto image = readScreen (connection.display, { getScreenBounds().getX() + point.x, getScreenBounds().getY() + point.y, 1, 1 });
    return image.isValid() ? image.getPixelAt (0, 0) : juce::Colour();
}

juce::Image OpenEditorWindow::capture (juce::String& error) const
{
    Connection connection;

    if (connection.display == nullptr || editor == nullptr)
    {
        error = "no editor on an X display to look at";
        return {};
    }

    auto image = readScreen (connection.display, getScreenBounds());

    if (! image.isValid())
        error = "the X server refused to show the editor's pixels";

    return image;
}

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

            OpenEditorWindow::settle (settleMilliseconds);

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

        OpenEditorWindow::settle (20);
    }
}
} // namespace brovanta::hosting
