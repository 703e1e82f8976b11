/*
 * Loads a plug-in bundle through JUCE's VST3 or LV2 hosting, then drives it: parameters looked up
 * by display name, the main bus layout, an editor capture and PNG output. loadPlugin chooses a
 * loader by the bundle's extension. Both loaders go through loadWith, which prepares the display,
 * asks the format for the bundle's plug-in types and creates the first one. Each failure returns
 * null (or false, or an invalid image) and puts a one-line reason in `error`.
 */
#include "HostedPlugin.h"
#include "EditorOnScreen.h"
#include "HeadlessDisplay.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace brovanta::hosting
{

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadWith (juce::AudioPluginFormat& format, const juce::File& bundle,
                                                     double sampleRate, int blockSize, juce::String& error)
{
    // This runs before the format touches the bundle, so the display is set up before the plug-in
    // can open any window.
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
    // Only the first description is used. A bundle holding several plug-in classes loads whichever
    // one findAllTypesForFile listed first.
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
    // when the same plug-in is also installed); failures are reported through `error`.
    std::fflush (stderr);
    // Flushing first keeps earlier buffered output on the real stderr. The duplicate lets stderr
    // be restored afterwards. If /dev/null cannot be opened, lilv's output stays on stderr.
    const auto savedStderr = dup (STDERR_FILENO);
    if (const auto devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
    {
        dup2 (devNull, STDERR_FILENO);
        close (devNull);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    {
        // The format sits in its own scope, so it is destroyed while stderr still points at
        // /dev/null. Anything it prints while being destroyed is silenced too.
        juce::LV2PluginFormat format;
        instance = loadWith (format, bundle, sampleRate, blockSize, error);
    }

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
    // Names are read with a limit of 100 characters and compared exactly. If two parameters share
    // a name, the first in the processor's order wins.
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

    // The value is normalised to 0..1 and goes through the host notification path, as a user's
    // change would.
    parameter->setValueNotifyingHost (normalisedValue);
    return true;
}

bool setMainLayout (juce::AudioProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The range check comes before setBusesLayout, so a count such as 0 or 3 returns false without
    // touching the processor. Without that order, such a count would fall through to a stereo
    // request.
    return numChannels >= 1 && numChannels <= 2 && processor.setBusesLayout (layout);
}

juce::Image captureEditor (juce::AudioProcessor& processor, juce::String& error, int settleMilliseconds, float scale)
{
    // The editor window lives only for this call. It closes when `window` is destroyed on return,
    // after the capture.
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

    // For example, "shot.png" is written first as ".shot.png.partial" in the same folder. The
    // final step is then only a move within that folder.
    const auto temporary = destination.getSiblingFile ("." + destination.getFileName() + ".partial");
    bool written = false;

    if (auto stream = std::unique_ptr<juce::FileOutputStream> (temporary.createOutputStream()); stream != nullptr && stream->openedOk())
    {
        // A FileOutputStream opens an existing file at its end. Any leftover partial file is
        // therefore emptied first, so old bytes cannot trail the new image.
        stream->setPosition (0);
        stream->truncate();
        juce::PNGImageFormat png;
        written = png.writeImageToStream (image, *stream);
        stream->flush();
        // The flush comes before the status check, so a failure while writing buffered data counts
        // as a failed write.
        written = written && stream->getStatus().wasOk();
    }

    // On any failure the temporary file is removed and the destination is left as it was.
    if (! written || ! temporary.moveFileTo (destination))
    {
        temporary.deleteFile();
        error = "cannot write " + destination.getFullPathName();
        return false;
    }

    return true;
}
} // namespace brovanta::hosting
