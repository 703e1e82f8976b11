#include "HostedPlugin.h"
#include "HeadlessDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace brovanta::hosting
{

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadWith (juce::AudioPluginFormat& format, const juce::File& bundle,
                                                     double sampleRate, int blockSize, juce::String& error)
{
    prepareHeadlessDisplay();

    if (! bundle.isDirectory())
    {
        error = "plug-in bundle not found: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "no " + format.getName() + " plug-in could be loaded from " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String message;
    auto instance = format.createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, message);

    if (instance == nullptr)
    {
        error = "the plug-in in " + bundle.getFullPathName() + " failed to start" + (message.isNotEmpty() ? ": " + message : juce::String());
        return nullptr;
    }

    return instance;
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    return loadWith (format, bundle, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    // lilv chatters on stderr while it looks the bundle up (by URI first, then by path, and again
    // when the bundle is also installed in ~/.lv2); failures are reported through `error`.
    std::fflush (stderr);
    const auto savedStderr = dup (STDERR_FILENO);
    if (const auto devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
    {
        dup2 (devNull, STDERR_FILENO);
        close (devNull);
    }

    // JUCE's LV2 hosting also scans ~/.lv2, where an installed copy of the same plug-in (same URI)
    // would shadow the bundle asked for. While the format looks, home points at an empty place.
    const auto* home = std::getenv ("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    const auto emptyHome = juce::File::createTempFile ("brovanta-lv2-home");
    setenv ("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    {
        juce::LV2PluginFormat format;
        instance = loadWith (format, bundle, sampleRate, blockSize, error);
    }

    if (home != nullptr)
        setenv ("HOME", savedHome.c_str(), 1);
    else
        unsetenv ("HOME");

    std::fflush (stderr);
    if (savedStderr >= 0)
    {
        dup2 (savedStderr, STDERR_FILENO);
        close (savedStderr);
    }
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    if (bundle.hasFileExtension ("lv2"))
        return loadLv2 (bundle, sampleRate, blockSize, error);

    if (bundle.hasFileExtension ("vst3"))
        return loadVst3 (bundle, sampleRate, blockSize, error);

    error = "not a plug-in bundle (expected .vst3 or .lv2): " + bundle.getFullPathName();
    return nullptr;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

bool setParameter (juce::AudioProcessor& processor, const juce::String& name, float normalisedValue)
{
    auto* parameter = findParameter (processor, name);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (normalisedValue);
    return true;
}

bool setMainLayout (juce::AudioProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return numChannels >= 1 && numChannels <= 2 && processor.setBusesLayout (layout);
}

namespace
{
// Xlib reports a failed request through an error handler whose default ends the process. While
// one of these lives, errors of requests on `display` are recorded instead.
class ScopedXErrorTrap
{
public:
    explicit ScopedXErrorTrap (Display* displayToWatch)
        : display (displayToWatch)
    {
        XSync (display, False);
        failed() = false;
        previous = XSetErrorHandler ([] (Display*, XErrorEvent*) -> int
                                     {
                                         failed() = true;
                                         return 0; });
    }

    ~ScopedXErrorTrap()
    {
        // Errors of the requests made meanwhile reach the trap, not the handler restored here.
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    bool anyErrors() const
    {
        XSync (display, False);
        return failed();
    }

private:
    static bool& failed()
    {
        static bool flag = false;
        return flag;
    }

    Display* display;
    XErrorHandler previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedXErrorTrap)
};

// The connection through which windows are read and input is sent. It stays open for the life of
// the process: the X server keeps every top-level window's contents in a pixmap of its own
// (Composite redirection) only while the client that asked for it is connected.
Display* inspectionDisplay()
{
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

            XSync (opened, False);
        }
        return opened;
    }();
    return display;
}

juce::Image toImage (XImage& pixels)
{
    // Depth 24 or 32 true colour, as Xvfb and every desktop of today provide.
    const auto red = pixels.red_mask != 0 ? pixels.red_mask : 0xff0000ul;
    const auto green = pixels.green_mask != 0 ? pixels.green_mask : 0x00ff00ul;
    const auto blue = pixels.blue_mask != 0 ? pixels.blue_mask : 0x0000fful;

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

// Reads a rectangle of the X server's root window (what a user would see on screen).
juce::Image grabScreen (juce::Rectangle<int> area, juce::String& error)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "no X display to open the editor on (run under xvfb-run)";
        return {};
    }

    juce::Image image;
    const auto root = DefaultRootWindow (display);
    ScopedXErrorTrap trap (display);

    if (auto* grabbed = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = toImage (*grabbed);
        XDestroyImage (grabbed);
    }
    else
    {
        error = "the X server refused to show the editor's pixels";
    }

    XCloseDisplay (display);
    return image;
}

// The X server's idea of the time: the timestamp of a change to a property of a window of ours.
Time serverTime (Display* display)
{
    static const Window probe = [display]
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        return window;
    }();

    const auto atom = XInternAtom (display, "BROVANTA_TIME_PROBE", False);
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
    settle (50);
}

void EditorOnScreen::settle (int milliseconds) const
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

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
    const auto window = getHostWindow();
    XWindowAttributes attributes{};

    if (display == nullptr || window == None || ! XGetWindowAttributes (display, window, &attributes))
        return {};

    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Rectangle<int> EditorOnScreen::getPluginWindowArea() const
{
    auto* display = inspectionDisplay();
    const auto host = getHostWindowArea();

    if (display == nullptr || host.isEmpty())
        return {};

    juce::Point<int> local;
    const auto window = innermostWindowAt (display, getHostWindow(), host.getCentre(), local);
    XWindowAttributes attributes{};

    if (! XGetWindowAttributes (display, window, &attributes))
        return {};

    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image EditorOnScreen::capture (juce::String& error) const
{
    auto* display = inspectionDisplay();
    const auto window = getHostWindow();
    const auto area = getHostWindowArea();

    if (display == nullptr || window == None || area.isEmpty())
    {
        error = "the editor has no window on screen";
        return {};
    }

    juce::Image image;
    {
        ScopedXErrorTrap trap (display);
        const auto pixmap = XCompositeNameWindowPixmap (display, window);
        XImage* pixels = trap.anyErrors() ? nullptr : XGetImage (display, pixmap, 0, 0, (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);

        if (pixels != nullptr && ! trap.anyErrors())
            image = toImage (*pixels);

        if (pixels != nullptr)
            XDestroyImage (pixels);

        XFreePixmap (display, pixmap);
    }

    // Without Composite, what the screen shows of the window has to do.
    if (! image.isValid())
        image = grabScreen (area, error);

    return image;
}

namespace
{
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
    lastTime = std::max (serverTime (display), lastTime + 1);

    XEvent event{};
    long mask = 0;

    if (type == MotionNotify)
    {
        auto& motion = event.xmotion;
        motion.type = MotionNotify;
        motion.window = target;
        motion.root = DefaultRootWindow (display);
        motion.time = lastTime;
        motion.x = local.x;
        motion.y = local.y;
        motion.x_root = onScreen.x;
        motion.y_root = onScreen.y;
        motion.state = state;
        motion.is_hint = NotifyNormal;
        motion.same_screen = True;
        mask = PointerMotionMask | ButtonMotionMask | Button1MotionMask;
    }
    else
    {
        auto& button = event.xbutton;
        button.type = type;
        button.window = target;
        button.root = DefaultRootWindow (display);
        button.time = lastTime;
        button.x = local.x;
        button.y = local.y;
        button.x_root = onScreen.x;
        button.y_root = onScreen.y;
        button.state = state;
        button.button = Button1;
        button.same_screen = True;
        mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    }

    XSendEvent (display, target, True, mask, &event);
    XFlush (display);
}

void EditorOnScreen::click (juce::Point<int> position) const
{
    sendPointerEvent (MotionNotify, position, 0);
    settle (30);
    sendPointerEvent (ButtonPress, position, 0);
    settle (30);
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

    if (display == nullptr)
        return 0;

    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    int shown = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};

            if (! XGetWindowAttributes (display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;

            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success && data != nullptr && format == 32 && items == 1 && *reinterpret_cast<unsigned long*> (data) == (unsigned long) getpid())
                ++shown;

            if (data != nullptr)
                XFree (data);
        }

        if (children != nullptr)
            XFree (children);
    }
    return shown;
}

juce::Image captureEditor (juce::AudioProcessor& processor, juce::String& error, int settleMilliseconds, float scale)
{
    EditorOnScreen window (processor, scale, error);

    if (! window.isOpen())
        return {};

    // Let the plug-in open its window, run a few timer ticks and draw.
    window.settle (settleMilliseconds);
    return window.captureWhenDrawn (error);
}

bool writePng (const juce::Image& image, const juce::File& destination, juce::String& error)
{
    if (! image.isValid())
    {
        error = "nothing to write";
        return false;
    }

    const auto temporary = destination.getSiblingFile ("." + destination.getFileName() + ".partial");
    bool written = false;

    if (auto stream = std::unique_ptr<juce::FileOutputStream> (temporary.createOutputStream()); stream != nullptr && stream->openedOk())
    {
        stream->setPosition (0);
        stream->truncate();
        juce::PNGImageFormat png;
        written = png.writeImageToStream (image, *stream);
        stream->flush();
        written = written && stream->getStatus().wasOk();
    }

    if (! written || ! temporary.moveFileTo (destination))
    {
        temporary.deleteFile();
        error = "cannot write " + destination.getFullPathName();
        return false;
    }

    return true;
}
} // namespace brovanta::hosting
