#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Loading and driving the built plug-in through JUCE's VST3 hosting: the same path a DAW takes.
// Shared by the command-line tools and the binary-level tests.
namespace brovanta::hosting
{
// Loads the first plug-in class of a .vst3 bundle for the given rate and block size. Like a DAW,
// the caller chooses the bus layout and then calls prepareToPlay before processing.
// Returns null and fills `error` with a one-line reason when the bundle cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

// The same for an .lv2 bundle (JUCE's LV2 hosting, through lilv).
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

// loadVst3 or loadLv2, chosen by the bundle's extension.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

// The plug-in's parameter whose display name is `name`, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

// Sets a parameter's normalised value by its display name; false when there is no such parameter.
bool setParameter (juce::AudioProcessor& processor, const juce::String& name, float normalisedValue);

// Selects matching mono or stereo main buses; false when the plug-in refuses the layout.
bool setMainLayout (juce::AudioProcessor& processor, int numChannels);

// The plug-in's editor open in a desktop window, as a DAW shows it: the host's window (JUCE's
// hosted editor) with the plug-in's own window embedded in it. Areas, positions and pictures are
// in the X server's pixels, which are the physical pixels of the screen.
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

    // Runs the message loop (the host's and, through it, the plug-in's) for a while.
    void settle (int milliseconds) const;

    // The host's window and the plug-in's window inside it, in screen pixels.
    juce::Rectangle<int> getHostWindowArea() const;
    juce::Rectangle<int> getPluginWindowArea() const;

    // What the host's window shows, one pixel per screen pixel. The window's own contents are
    // read (X Composite), so the picture is whole even where the window reaches beyond the
    // screen or other windows cover it.
    juce::Image capture (juce::String& error) const;

    // capture(), once the window shows a drawn picture that holds still between two looks 100 ms
    // apart (a window that has just been resized shows nothing until the plug-in redraws it).
    // Gives up after `timeoutMilliseconds` and returns the last look, with `error` set.
    juce::Image captureWhenDrawn (juce::String& error, int timeoutMilliseconds = 3000) const;

    // Mouse input at positions in screen pixels relative to the host window's top-left corner,
    // delivered to whichever window of the editor lies there, as the X server delivers a user's.
    void click (juce::Point<int> position) const;
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10) const;

    // How many windows of this process are shown on the desktop (dialogs open their own).
    int countShownWindowsOfThisProcess() const;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    unsigned long getHostWindow() const;
    void sendPointerEvent (int type, juce::Point<int> position, unsigned int state) const;

    JUCE_DECLARE_NON_COPYABLE (EditorOnScreen)
};

// Opens the plug-in's own editor in a desktop window at `scale` (see EditorOnScreen), lets it
// draw, and captures the window at its physical size. Needs a display (Xvfb will do). Returns an
// invalid image and fills `error` when there is no display or the plug-in has no editor.
juce::Image captureEditor (juce::AudioProcessor& processor, juce::String& error, int settleMilliseconds = 600, float scale = 1.0f);

// Writes an image as PNG through a temporary file in the same folder, so that a failure never
// leaves a partial file behind.
bool writePng (const juce::Image& image, const juce::File& destination, juce::String& error);
} // namespace brovanta::hosting
