/*
 * Loads the plug-in through the hosting layer, restores any saved state, and then sets the
 * parameters given on the command line. It then pushes a whole buffer through processBlock in
 * consecutive slices of the host block size. The same parameter names are used to set values, to
 * describe them, and to list them, so the four constants here bind every step to what the plug-in
 * shows the host.
 */
#include "Rendering.h"
#include "OutputFiles.h"
#include "Failure.h"
#include "HostedPlugin.h"
#include "Parameters.h"

#include <chrono>

namespace brovanta::render
{
namespace hosting = brovanta::hosting;

namespace
{
// The plug-in's parameters, found by the names it shows the host.
constexpr const char* enableName = parameters::enable.name;
constexpr const char* widthName = parameters::width.name;
constexpr const char* colourName = parameters::colour.name;
constexpr const char* duoName = parameters::duo.name;

void applySettings (juce::AudioPluginInstance& plugin, const Options& options)
{
    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateIn.loadFileAsData (state))
            fail ("cannot read state file " + options.stateIn.getFullPathName());

        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        // The saved bytes must carry one of the three state tags the hosting formats wrap their
        // state in; anything else is rejected before it reaches the plug-in.
        if (xml == nullptr || ! (xml->hasTagName ("VST3PluginState") || xml->hasTagName ("LV2PluginState") || xml->hasTagName ("LV2State")))
            fail (options.stateIn.getFullPathName() + " is not a plug-in state saved by brovanta-render");

        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    const auto set = [&plugin] (const char* name, float value)
    {
        if (! hosting::setParameter (plugin, name, value))
            fail ("the plug-in has no parameter named " + juce::String (name));
    };

    // Parameters given as options are set after the state is restored, so they override the saved
    // values; options left unset keep whatever the state or the plug-in's defaults hold.
    if (options.enable)
        set (enableName, *options.enable ? 1.0f : 0.0f);
    if (options.width)
        set (widthName, *options.width);
    if (options.colour)
        set (colourName, parameters::normalisedColour (*options.colour));
    if (options.duo)
        set (duoName, *options.duo ? 1.0f : 0.0f);
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadConfiguredPlugin (const Options& options, double sampleRate)
{
    juce::String error;
    auto plugin = hosting::loadPlugin (options.plugin, sampleRate, options.block, error);
    if (plugin == nullptr)
        fail (error);

    applySettings (*plugin, options);
    // Non-realtime mode is set once here, before any rendering.
    plugin->setNonRealtime (true);
    return plugin;
}

double renderInPlace (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, double sampleRate, int block,
                      const std::function<void (double)>& progress)
{
    if (! hosting::setMainLayout (plugin, audio.getNumChannels()))
        fail ("the plug-in refused a " + juce::String (audio.getNumChannels() == 1 ? "mono" : "stereo") + " layout");

    plugin.prepareToPlay (sampleRate, block);

    juce::MidiBuffer midi;
    const auto total = audio.getNumSamples();
    const auto started = std::chrono::steady_clock::now();

    // With a block of 512 and 1300 samples, the slices are 512, 512 and 276 samples long.
    for (int start = 0; start < total; start += block)
    {
        const auto n = std::min (block, total - start);
        // The view points into the file's own channels at this offset and does not copy, so
        // processBlock writes the output straight over the input.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        plugin.processBlock (view, midi);
        // No MIDI is sent, and clearing the buffer after each block drops anything the plug-in
        // placed in it.
        midi.clear();

        // Progress is reported only on every 64th block, plus one final call at 1.0 below.
        if (progress && (start / block) % 64 == 0)
            progress ((double) (start + n) / total);
    }

    // The timing covers only prepareToPlay and the block loop and stops before releaseResources.
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    plugin.releaseResources();

    if (progress)
        progress (1.0);
    return seconds;
}

void saveState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);

    AtomicOutput output (file);
    if (! output.get().write (state.getData(), state.getSize()))
        fail ("cannot write " + file.getFullPathName());
    output.commit();
}

juce::String describeSettings (juce::AudioPluginInstance& plugin)
{
    juce::StringArray parts;
    // A parameter the plug-in does not expose is skipped here rather than failing, so the text can
    // list fewer than four parts.
    for (auto* name : { enableName, widthName, colourName, duoName })
        if (auto* parameter = hosting::findParameter (plugin, name))
            parts.add (juce::String (name) + " " + parameter->getCurrentValueAsText());
    return parts.joinIntoString (", ");
}
} // namespace brovanta::render
