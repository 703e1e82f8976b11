/*
 * Runs inside the benchmark's child process: loads the bundle through JUCE's hosting at 48 kHz and
 * 512-sample blocks, prepares it, then either opens its editor and prints the window's place and
 * size or prints that it runs without one, and in both cases runs JUCE's message loop for
 * holdSeconds. The printed lines are what HostProcess waits for, so each is flushed at once.
 */
#include "JuceHostChild.h"
#include "EditorOnScreen.h"
#include "HostedPlugin.h"

#include <cstdio>

namespace brovanta::editorbench
{
int runJuceHost (const std::string& bundle, float scale, double holdSeconds, bool withEditor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;

    auto plugin = hosting::loadPlugin (juce::File (juce::String::fromUTF8 (bundle.c_str())), 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "brovanta-editor-bench: %s\n", error.toRawUTF8());
        return 1;
    }

    hosting::setMainLayout (*plugin, 2);
    plugin->prepareToPlay (48000.0, 512);

    // The host's own message loop, as a JUCE application runs it: waiting for events, not
    // polling for them.
    const auto runHost = [holdSeconds]
    {
        // The timer is set before the loop starts and fires from inside it, so runDispatchLoop
        // returns after about holdSeconds.
        juce::Timer::callAfterDelay ((int) (holdSeconds * 1000.0), []
                                     { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
    };

    int result = 0;

    if (! withEditor)
    {
        std::printf ("running without the editor\n");
        std::fflush (stdout);
        runHost();
    }
    else
    {
        hosting::EditorOnScreen screen (*plugin, scale, error);

        if (! screen.isOpen())
        {
            std::fprintf (stderr, "brovanta-editor-bench: %s\n", error.toRawUTF8());
            result = 1;
        }
        else
        {
            // Running messages for 800 ms lets the window be mapped and placed before its area is
            // read.
            hosting::EditorOnScreen::settle (800);
            const auto area = screen.getPluginWindowArea();
            // "at:" must come before "editor opened:", since the parent stops reading once it sees
            // the latter.
            std::printf ("at: %d %d\neditor opened: %dx%d\n", area.getX(), area.getY(), area.getWidth(), area.getHeight());
            std::fflush (stdout);
            runHost();
        }
    }

    // The editor has already closed with `screen` at the end of its block, so resources are
    // released with no editor open.
    plugin->releaseResources();
    return result;
}
} // namespace brovanta::editorbench
