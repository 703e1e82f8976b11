/*
 * Renders one audio buffer through a loaded plug-in, can analyse input and output, and writes the
 * WAV and the PNG through atomic outputs. renderSingleFile first refuses outputs that collide with
 * the input or with each other, then reads the file. While the plug-in loads on this thread, it
 * plans the spectrum transform on another. It then calls renderFile with a progress callback and
 * afterwards saves the state and JSON and prints the report. renderFile analyses the input as the
 * track carries it, so a mono file duplicated to stereo is measured as stereo.
 */
#include "FileRender.h"
#include "AudioFiles.h"
#include "Failure.h"
#include "OutputFiles.h"
#include "Plot.h"
#include "ProgressBar.h"
#include "Rendering.h"
#include "Report.h"

#include <chrono>
#include <cstdio>
#include <future>

namespace brovanta::render
{
namespace
{
// A mono clip as a DAW plays it on a stereo track: the same signal in both channels.
juce::AudioBuffer<float> onStereoTrack (const juce::AudioBuffer<float>& mono)
{
    // Both channels are copied from channel 0 of the mono buffer, so they hold identical samples.
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    stereo.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    return stereo;
}
} // namespace

FileReport renderFile (juce::AudioPluginInstance& plugin, const Options& options, const juce::AudioBuffer<float>& fileAudio, double sampleRate,
                       const juce::File& input, const juce::File& output, const juce::File& plot, bool analysis, bool parallel,
                       const std::function<void (double)>& progress)
{
    // The plug-in is given, and the report measures as the input, what the track carries.
    const auto monoOnStereoTrack = fileAudio.getNumChannels() == 1 && ! options.keepMono;
    // An empty buffer is built when no conversion is needed, so that `audio` can bind by reference
    // to either buffer. stereoTrack is a local that outlives every use of `audio`.
    const auto stereoTrack = monoOnStereoTrack ? onStereoTrack (fileAudio) : juce::AudioBuffer<float>();
    const auto& audio = monoOnStereoTrack ? stereoTrack : fileAudio;

    FileReport report;
    report.input = input;
    report.output = output;
    report.plugin = options.plugin;
    report.block = options.block;
    report.sampleRate = sampleRate;
    report.fileChannels = fileAudio.getNumChannels();
    report.channels = audio.getNumChannels();
    report.seconds = audio.getNumSamples() / report.sampleRate;

    // The plug-in renders with the machine to itself, so that its speed is its own; input and
    // output are analysed afterwards, side by side.
    const auto started = std::chrono::steady_clock::now();
    // The plug-in renders a copy, so `audio` stays untouched for the input analysis below.
    juce::AudioBuffer<float> rendered (audio);
    report.renderSeconds = renderInPlace (plugin, rendered, report.sampleRate, options.block, progress);
    report.settings = describeSettings (plugin);

    if (analysis)
    {
        // With `parallel`, the input analysis runs on a second thread while this thread analyses
        // the output. Otherwise the deferred task runs inside get(), one analysis after the other.
        // The lambda captures by reference, which is sound because get() is called before this
        // function returns.
        auto inputAnalysis = std::async (parallel ? std::launch::async : std::launch::deferred,
                                         [&]
                                         { return analyseSignal (audio, report.sampleRate, parallel); });
        report.out = analyseSignal (rendered, report.sampleRate, parallel);
        report.in = inputAnalysis.get();
        // compare needs both analyses, so it comes after get() has waited for the input analysis.
        report.change = compare (report.in, report.out);
    }
    // The clock started before the render, so this figure covers rendering and analysis together.
    report.analysedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    // The WAV is written only after analysis. If writeWav throws, no plot is drawn.
    writeWav (output, rendered, report.sampleRate, options.bits);
    if (plot != juce::File())
        writePlot (report, plot);
    return report;
}

void writePlot (const FileReport& report, const juce::File& file)
{
    writePng (drawPlot (report), file);
}

void writePng (const juce::Image& picture, const juce::File& file)
{
    AtomicOutput output (file);
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (picture, output.get()))
        fail ("cannot write " + file.getFullPathName());
    output.commit();
}

int renderSingleFile (const Options& options)
{
    const auto& input = options.inputs[0];
    // Outputs are compared by file identity, so a different path or a link to the same file as the
    // input is refused too. Unnamed outputs are skipped.
    for (const auto& written : { options.output, options.plot, options.json, options.stateOut })
        if (written != juce::File() && isSameFile (written, input))
            fail ("will not write over the input " + input.getFullPathName());
    if (options.plot != juce::File() && isSameFile (options.plot, options.output))
        fail ("--plot and OUTPUT name the same file");
    if (options.json != juce::File() && (isSameFile (options.json, options.output) || isSameFile (options.json, options.plot)))
        fail ("--json names a file that another output uses");

    double sampleRate = 0.0;
    // readAudio fills sampleRate, and the plug-in is loaded, rendered and analysed at that same
    // rate.
    const auto audio = readAudio (input, sampleRate);

    // The spectra's transform is planned while the plug-in loads.
    std::future<void> planned;
    // The future is kept in `planned` because a future from std::async waits in its destructor.
    // Planning therefore finishes before this function leaves, even when it throws.
    if (options.wantsAnalysis())
        planned = std::async (std::launch::async, [&]
                              { prepareSpectra (sampleRate, audio.getNumSamples()); });
    auto plugin = loadConfiguredPlugin (options, sampleRate);

    std::unique_ptr<ProgressBar> bar;
    // The progress bar appears only for clips longer than five seconds, for example more than
    // 240000 samples at 48 kHz, and never with --quiet.
    if (! options.quiet && audio.getNumSamples() > sampleRate * 5.0)
        bar = std::make_unique<ProgressBar> (true);

    const auto report = renderFile (*plugin, options, audio, sampleRate, input, options.output, options.plot, options.wantsAnalysis(), true,
                                    [&bar] (double share)
                                    {
                                        if (bar != nullptr)
                                            bar->update (share, "rendering");
                                    });
    // The bar is destroyed before the state, the JSON or the report is written.
    bar.reset();

    if (options.stateOut != juce::File())
        saveState (*plugin, options.stateOut);

    if (options.json != juce::File())
        writeText (options.json, juce::JSON::toString (reportToJson (report)));

    if (! options.quiet)
    {
        std::fputs (describeReport (report).toRawUTF8(), stdout);
        if (options.plot != juce::File())
            std::printf ("  plot -> %s\n", options.plot.getFullPathName().toRawUTF8());
        if (options.json != juce::File())
            std::printf ("  figures -> %s\n", options.json.getFullPathName().toRawUTF8());
    }
    return 0;
}
} // namespace brovanta::render
