// brovanta-render: runs audio files through the built plug-in bundle, exactly as a DAW would
// (JUCE's plug-in hosting, host-sized blocks), reports what the widening did (loudness, true peak,
// mono fold-down, correlation) and draws it, renders many files at once, renders the editor to a
// PNG, and writes the demo clip. See usageText for the options.
#include "AudioFiles.h"
#include "Batch.h"
#include "DefaultBundle.h"
#include "DemoClip.h"
#include "Failure.h"
#include "FileRender.h"
#include "Options.h"
#include "OutputFiles.h"
#include "Screenshot.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

using namespace brovanta::render;

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
    {
        std::fputs (usageText, stderr);
        return 2;
    }

    try
    {
        auto options = parseArguments (args);

        if (options.screenshot != juce::File() && std::getenv ("DISPLAY") == nullptr)
        {
            rerunUnderVirtualDisplay (argc, argv);
            fail ("no display to open the editor on, and xvfb-run is not installed");
        }

        juce::ScopedJuceInitialiser_GUI juce;
        removeUnfinishedOutputsWhenInterrupted();

        if (options.demo != juce::File())
        {
            writeWav (options.demo, makeDemoClip (options.demoSeconds, options.demoRate), options.demoRate, 32);
            if (! options.quiet)
                std::printf ("demo clip (%.1f s, %.0f Hz, stereo) -> %s\n", options.demoSeconds, options.demoRate, options.demo.getFullPathName().toRawUTF8());
            return 0;
        }

        if (options.plugin == juce::File())
            options.plugin = findDefaultBundle();

        if (options.screenshot != juce::File())
            return takeScreenshot (options);

        if (options.isBatch())
            return renderBatch (options);

        return renderSingleFile (options);
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "brovanta-render: %s\n", failure.message.toRawUTF8());
        return 1;
    }
}
