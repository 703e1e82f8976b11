#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Driving the built plug-in's editor as a user does: clicks delivered by the X server to the
// plug-in's own window, and the windows it opens in reply (its dialogs) read back from the
// screen. Needs an X display (Xvfb will do).
namespace brovanta::hosting
{
// The plug-in's editor opened in a desktop window of the host, the way a DAW shows it.
class OpenEditorWindow
{
public:
    // Opens the editor at the given screen position; check isOpen(), and `error` for why not.
    OpenEditorWindow (juce::AudioProcessor& processor, juce::Point<int> screenPosition, juce::String& error);
    ~OpenEditorWindow();

    bool isOpen() const { return editor != nullptr; }

    // Where the editor lies on the screen.
    juce::Rectangle<int> getScreenBounds() const;

    // Runs the host's message loop, which also serves the plug-in's timers, drawing and dialogs.
    static void settle (int milliseconds);

    // Presses and releases the left mouse button at a point of the editor (editor coordinates):
    // the X server delivers both to the plug-in's window under that point.
    bool click (juce::Point<int> point, juce::String& error);

    // What the screen shows at a point of the editor.
    juce::Colour pixelAt (juce::Point<int> point, juce::String& error) const;

    // What the screen shows over the whole editor.
    juce::Image capture (juce::String& error) const;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (OpenEditorWindow)
};

// The X server's mapped top-level windows, to tell afterwards which ones are new.
std::vector<unsigned long> listTopLevelWindows();

// Waits, running the message loop, until a top-level window that is not in `before` is shown,
// lets it draw for `settleMilliseconds`, and returns what the screen shows of it. An invalid
// image and `error` when none appears within `timeoutMilliseconds`.
juce::Image captureNewWindow (const std::vector<unsigned long>& before, int timeoutMilliseconds, int settleMilliseconds, juce::String& error);
} // namespace brovanta::hosting
