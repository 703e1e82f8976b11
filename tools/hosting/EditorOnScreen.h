#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The built plug-in's editor shown on an X display and driven as a user drives it: mouse input
// delivered by the X server to the window under the pointer, pictures read back from the server.
// Needs an X display (Xvfb will do).
namespace brovanta::hosting
{
// The plug-in's editor open in a desktop window, as a DAW shows it: the host's window (JUCE's
// hosted editor) with the plug-in's own window embedded in it. Areas, positions and pictures are
// in the X server's pixels, which are the physical pixels of the screen; positions in the window
// are relative to its top-left corner (at scale 1, the editor's own coordinates).
class EditorOnScreen
{
public:
    // Opens the editor at 40, 40 and asks it to draw at `scale` (1 = 100 %), as JUCE's hosts
    // do: the VST3 content scale or the LV2 UI scale factor, on top of the desktop's own scale.
    // On failure (no display, no editor) isOpen() is false and `error` says why.
    EditorOnScreen (juce::AudioProcessor& processor, float scale, juce::String& error);
    ~EditorOnScreen();

    bool isOpen() const { return editor != nullptr; }
    juce::AudioProcessorEditor* getHostEditor() const { return editor.get(); }

    // Runs the message loop (the host's and, through it, the plug-in's timers, drawing and
    // dialogs) for a while.
    static void settle (int milliseconds);

    // The host's window and the plug-in's window inside it, in screen pixels.
    juce::Rectangle<int> getHostWindowArea() const;
    juce::Rectangle<int> getPluginWindowArea() const;

    // The X windows themselves: the host's top-level window, and the plug-in's own window
    // embedded in it (the innermost window at the host window's centre).
    unsigned long getHostWindow() const;
    unsigned long getPluginWindow() const;

    // What the host's window shows, one pixel per screen pixel. The window's own contents are
    // read (X Composite), so the picture is whole even where the window reaches beyond the
    // screen or other windows cover it.
    juce::Image capture (juce::String& error) const;

    // What the host's window shows at one position in it, read as capture() reads the whole.
    juce::Colour pixelAt (juce::Point<int> position, juce::String& error) const;

    // capture(), once the window shows a drawn picture that holds still between two looks 100 ms
    // apart (a window that has just been resized shows nothing until the plug-in redraws it).
    // Gives up after `timeoutMilliseconds` and returns the last look, with `error` set.
    juce::Image captureWhenDrawn (juce::String& error, int timeoutMilliseconds = 3000) const;

    // Mouse input at positions in the host window, delivered to whichever window of the editor
    // lies there, as the X server delivers a user's.
    void click (juce::Point<int> position) const;
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10) const;

    // How many windows of this process are shown on the desktop (dialogs open their own).
    int countShownWindowsOfThisProcess() const;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    juce::Image read (juce::Rectangle<int> part, juce::String& error) const;
    void sendPointerEvent (int type, juce::Point<int> position, unsigned int state) const;

    JUCE_DECLARE_NON_COPYABLE (EditorOnScreen)
};

// What a part of a top-level window shows (positions relative to its top-left corner), read from
// the window's own contents (X Composite) as EditorOnScreen::capture() reads the editor's, so
// that other programs' windows over it do not show. Needs an EditorOnScreen to have been opened
// first: the contents are kept from then on.
juce::Image readWindow (unsigned long window, juce::Rectangle<int> part, juce::String& error);
} // namespace brovanta::hosting
