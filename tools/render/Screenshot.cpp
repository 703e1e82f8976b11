/*
 * Saves an image of the hosted plug-in's editor as a PNG after loading the plug-in with the
 * command-line options, and can restart the whole command under xvfb-run. The environment variable
 * set before that restart marks the new process, so it runs normally instead of restarting again.
 */
#include "Screenshot.h"
#include "Failure.h"
#include "HostedPlugin.h"
#include "Rendering.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace brovanta::render
{
int takeScreenshot (const Options& options)
{
    auto plugin = loadConfiguredPlugin (options, 48000.0);

    juce::String error;
    const auto image = hosting::captureEditor (*plugin, error, 600, options.scale);
    if (! image.isValid())
        fail (error);

    if (! hosting::writePng (image, options.screenshot, error))
        fail (error);

    if (! options.quiet)
        std::printf ("editor (%s) -> %s\n", describeSettings (*plugin).toRawUTF8(), options.screenshot.getFullPathName().toRawUTF8());
    return 0;
}

void rerunUnderVirtualDisplay (int argc, char** argv)
{
    // The marker is inherited by the process xvfb-run starts, so that process returns here and
    // carries on rather than looping.
    if (std::getenv ("BROVANTA_RENDER_UNDER_XVFB") != nullptr)
        return;

    const auto xvfb = juce::File ("/usr/bin/xvfb-run");
    if (! xvfb.existsAsFile())
        return;

    setenv ("BROVANTA_RENDER_UNDER_XVFB", "1", 1);
    std::vector<char*> command{ (char*) "/usr/bin/xvfb-run", (char*) "-a", (char*) "-s", (char*) "-screen 0 1280x1024x24" };
    command.insert (command.end(), argv, argv + argc);
    command.push_back (nullptr);
    // On success execv never returns; on failure control falls through and the caller continues
    // without a virtual display.
    execv (command[0], command.data());
}
} // namespace brovanta::render
