// brovanta-render: runs audio files through the built plug-in bundle, exactly as a DAW would
// (JUCE's plug-in hosting, host-sized blocks), renders the editor to a PNG, and writes the demo
// clip. See usage() for the options.
#include "HostedPlugin.h"
#include "StereoAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace
{
namespace hosting = brovanta::hosting;

const char* const usageText =
    "usage: brovanta-render [options] INPUT OUTPUT\n"
    "       brovanta-render [options] --screenshot OUTPUT.png\n"
    "       brovanta-render --make-demo OUTPUT.wav [--seconds S] [--rate HZ]\n"
    "\n"
    "Runs INPUT (WAV, FLAC, Ogg Vorbis, AIFF; mono or stereo) through the Brovanta plug-in at the\n"
    "file's sample rate and writes OUTPUT as WAV.\n"
    "\n"
    "  --plugin PATH       Brovanta.vst3 or Brovanta.lv2 bundle (default: the one built with this tool)\n"
    "  --enable on|off     effect on or off\n"
    "  --width W           width, 0 to 1\n"
    "  --color C           voicing, 0, 1 or 2\n"
    "  --duo on|off        DUO mode\n"
    "  --state FILE        load a plug-in state saved with --save-state (options above still apply)\n"
    "  --save-state FILE   save the plug-in state after the options are applied\n"
    "  --block N           host block size in samples, 1 to 65536 (default 512)\n"
    "  --bits 16|24|32     output sample format (default 32: floating point)\n"
    "  --screenshot FILE   render the plug-in's editor to a PNG instead of processing audio\n"
    "  --quiet             no progress bar and no report\n";

struct Failure
{
    juce::String message;
};

[[noreturn]] void fail (const juce::String& message)
{
    throw Failure { message };
}

struct Options
{
    juce::File plugin { BROVANTA_DEFAULT_BUNDLE };
    std::optional<bool> enable, duo;
    std::optional<float> width;
    std::optional<int> colour;
    juce::File stateIn, stateOut, screenshot, demo;
    juce::File input, output;
    int block = 512;
    int bits = 32;
    double demoSeconds = 8.0;
    double demoRate = 48000.0;
    bool quiet = false;
};

bool parseSwitch (const juce::String& option, const juce::String& text)
{
    if (text == "on" || text == "1" || text == "true")
        return true;
    if (text == "off" || text == "0" || text == "false")
        return false;
    fail (option + " takes on or off, not '" + text + "'");
}

double parseNumber (const juce::String& option, const juce::String& text, double low, double high, bool wholeNumber)
{
    const auto trimmed = text.trim();
    const auto value = trimmed.getDoubleValue();
    const auto isNumber = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE") && std::isfinite (value);

    if (! isNumber || (wholeNumber && ! trimmed.containsOnly ("0123456789")) || ! (value >= low && value <= high))
        fail (option + " must be " + (wholeNumber ? "a whole number" : "a number") + " from " + juce::String (low) + " to " + juce::String (high) + ", not '" + text + "'");

    return value;
}

Options parseArguments (const juce::StringArray& args)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                fail (arg + " needs a value");
            return args[++i];
        };
        const auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        if (arg == "--help" || arg == "-h")
        {
            std::fputs (usageText, stdout);
            std::exit (0);
        }
        else if (arg == "--plugin")
            options.plugin = file();
        else if (arg == "--enable")
            options.enable = parseSwitch (arg, next());
        else if (arg == "--duo")
            options.duo = parseSwitch (arg, next());
        else if (arg == "--width")
            options.width = (float) parseNumber (arg, next(), 0.0, 1.0, false);
        else if (arg == "--color" || arg == "--colour")
            options.colour = (int) parseNumber (arg, next(), 0, 2, true);
        else if (arg == "--state")
            options.stateIn = file();
        else if (arg == "--save-state")
            options.stateOut = file();
        else if (arg == "--block")
            options.block = (int) parseNumber (arg, next(), 1, 65536, true);
        else if (arg == "--bits")
        {
            options.bits = (int) parseNumber (arg, next(), 16, 32, true);
            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                fail ("--bits must be 16, 24 or 32");
        }
        else if (arg == "--screenshot")
            options.screenshot = file();
        else if (arg == "--make-demo")
            options.demo = file();
        else if (arg == "--seconds")
            options.demoSeconds = parseNumber (arg, next(), 0.5, 600.0, false);
        else if (arg == "--rate")
            options.demoRate = parseNumber (arg, next(), 8000.0, 384000.0, false);
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
            fail ("unknown option " + arg + " (see --help)");
        else
            positional.add (arg);
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.demo != juce::File() || options.screenshot != juce::File())
    {
        if (! positional.isEmpty())
            fail ("unexpected argument '" + positional[0] + "' (see --help)");
    }
    else
    {
        if (positional.size() != 2)
            fail ("expected INPUT and OUTPUT (see --help)");

        options.input = cwd.getChildFile (positional[0]);
        options.output = cwd.getChildFile (positional[1]);
    }

    return options;
}

//==============================================================================
// Writes a file through a temporary sibling and renames it into place only when complete.
class AtomicOutput
{
public:
    explicit AtomicOutput (const juce::File& destinationFile)
        : destination (destinationFile),
          temporary (destinationFile.getSiblingFile ("." + destinationFile.getFileName() + ".partial"))
    {
        if (destination.isDirectory())
            fail ("cannot write " + destination.getFullPathName() + ": it is a folder");

        stream = std::make_unique<juce::FileOutputStream> (temporary);

        if (! stream->openedOk())
            fail ("cannot write " + destination.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

        stream->setPosition (0);
        stream->truncate();
    }

    ~AtomicOutput()
    {
        stream.reset();
        if (! committed)
            temporary.deleteFile();
    }

    // Hands the open stream to a writer that takes ownership of it.
    juce::OutputStream* release() { return stream.release(); }
    juce::FileOutputStream& get() { return *stream; }

    void commit()
    {
        stream.reset();
        if (! temporary.moveFileTo (destination))
            fail ("cannot write " + destination.getFullPathName());
        committed = true;
    }

private:
    juce::File destination, temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool committed = false;
};

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    AtomicOutput output (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (output.release(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));

    if (writer == nullptr)
        fail ("cannot write " + file.getFullPathName() + " as " + juce::String (bits) + "-bit WAV");

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        fail ("cannot write " + file.getFullPathName() + " (disk full?)");

    writer.reset(); // flushes the header
    output.commit();
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    if (file.isDirectory())
        fail ("cannot read " + file.getFullPathName() + ": it is a folder");

    if (! file.existsAsFile())
        fail ("cannot read " + file.getFullPathName() + ": no such file");

    auto stream = file.createInputStream();
    if (stream == nullptr)
        fail ("cannot read " + file.getFullPathName() + ": permission denied or unreadable");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        fail ("cannot read " + file.getFullPathName() + ": not a WAV, FLAC, Ogg Vorbis or AIFF file, or its data is damaged");

    const auto channels = (int) reader->numChannels;
    if (channels != 1 && channels != 2)
        fail (file.getFullPathName() + " has " + juce::String (channels) + " channels; Brovanta takes mono or stereo");

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        fail ("cannot read " + file.getFullPathName() + ": no audio in it, or too long");

    sampleRate = reader->sampleRate;
    if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
        fail (file.getFullPathName() + " has an unsupported sample rate (" + juce::String (sampleRate) + " Hz)");

    // The data must really be there: an uncompressed file whose header promises more samples
    // than the file holds has been cut short.
    const auto uncompressed = reader->getFormatName().containsIgnoreCase ("WAV") || reader->getFormatName().containsIgnoreCase ("AIFF");
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) std::max (1u, reader->bitsPerSample / 8u);
    if (uncompressed && reader->lengthInSamples * bytesPerFrame > file.getSize())
        fail ("cannot read " + file.getFullPathName() + ": the file is truncated (damaged data)");

    juce::AudioBuffer<float> audio (channels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        fail ("cannot read " + file.getFullPathName() + ": damaged data");

    return audio;
}

//==============================================================================
void applySettings (juce::AudioPluginInstance& plugin, const Options& options)
{
    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateIn.loadFileAsData (state))
            fail ("cannot read state file " + options.stateIn.getFullPathName());

        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr || ! (xml->hasTagName ("VST3PluginState") || xml->hasTagName ("LV2PluginState") || xml->hasTagName ("LV2State")))
            fail (options.stateIn.getFullPathName() + " is not a plug-in state saved by brovanta-render");

        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    const auto set = [&plugin] (const char* name, float value)
    {
        if (! hosting::setParameter (plugin, name, value))
            fail ("the plug-in has no parameter named " + juce::String (name));
    };

    if (options.enable)
        set ("Enable", *options.enable ? 1.0f : 0.0f);
    if (options.width)
        set ("Wide", *options.width);
    if (options.colour)
        set ("Color", (float) *options.colour * 0.5f);
    if (options.duo)
        set ("Duo", *options.duo ? 1.0f : 0.0f);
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
    for (auto* name : { "Enable", "Wide", "Color", "Duo" })
        if (auto* parameter = hosting::findParameter (plugin, name))
            parts.add (juce::String (name) + " " + parameter->getCurrentValueAsText());
    return parts.joinIntoString (", ");
}

class ProgressBar
{
public:
    ProgressBar (bool enabled, juce::int64 total) : shown (enabled && total > 0 && isatty (STDERR_FILENO)), length (total) {}

    void update (juce::int64 done)
    {
        if (! shown)
            return;

        const auto percent = (int) (100 * done / length);
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        const auto filled = percent * 40 / 100;
        std::fprintf (stderr, "\r  [%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (" ", 40 - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

    ~ProgressBar()
    {
        if (shown)
            std::fputs ("\r" "                                                      " "\r", stderr);
    }

private:
    bool shown;
    juce::int64 length;
    int lastPercent = -1;
};

void printLevels (const char* label, const brovanta::StereoFigures& f)
{
    std::printf ("  %-7s peak %7.2f dBFS   mid %7.2f dB   side %7.2f dB   side-mid %7.2f dB   correlation %+.3f\n",
                 label, f.peakDb, f.midDb, f.sideDb, f.sideDb - f.midDb, f.correlation);
}

int renderFile (const Options& options)
{
    double sampleRate = 0.0;
    const auto input = readAudio (options.input, sampleRate);

    juce::String error;
    auto plugin = hosting::loadPlugin (options.plugin, sampleRate, options.block, error);
    if (plugin == nullptr)
        fail (error);

    if (! hosting::setMainLayout (*plugin, input.getNumChannels()))
        fail ("the plug-in refused a " + juce::String (input.getNumChannels() == 1 ? "mono" : "stereo") + " layout");

    applySettings (*plugin, options);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, options.block);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    ProgressBar progress (! options.quiet && input.getNumSamples() > sampleRate * 5.0, output.getNumSamples());

    const auto started = std::chrono::steady_clock::now();
    for (int start = 0; start < output.getNumSamples(); start += options.block)
    {
        const auto n = std::min (options.block, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        plugin->processBlock (view, midi);
        midi.clear();
        progress.update (start + n);
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    plugin->releaseResources();

    if (options.stateOut != juce::File())
        saveState (*plugin, options.stateOut);

    writeWav (options.output, output, sampleRate, options.bits);

    if (! options.quiet)
    {
        const auto duration = input.getNumSamples() / sampleRate;
        std::printf ("%s -> %s\n", options.input.getFileName().toRawUTF8(), options.output.getFullPathName().toRawUTF8());
        std::printf ("  %s\n", describeSettings (*plugin).toRawUTF8());
        std::printf ("  %.2f s at %.0f Hz, %d channel%s, blocks of %d; rendered %.0fx faster than real time\n",
                     duration, sampleRate, input.getNumChannels(), input.getNumChannels() == 1 ? "" : "s", options.block,
                     seconds > 0.0 ? duration / seconds : 0.0);
        printLevels ("input", brovanta::analyse (input));
        printLevels ("output", brovanta::analyse (output));
    }

    return 0;
}

// A stereo demo clip: a slow chord progression with a little spread, a bass line and a soft
// hi-hat, so that both the wide top and the mono low end are audible.
juce::AudioBuffer<float> makeDemo (double seconds, double rate)
{
    const auto length = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();

    const double chords[4][3] = { { 220.0, 277.18, 329.63 }, { 196.0, 246.94, 293.66 }, { 174.61, 220.0, 261.63 }, { 196.0, 246.94, 311.13 } };
    const double bass[4] = { 55.0, 49.0, 43.65, 49.0 };
    const auto chordLength = seconds / 4.0;
    juce::Random noise (2026);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto chord = std::min (3, (int) (t / chordLength));
        const auto inChord = t - chord * chordLength;
        const auto envelope = std::min (1.0, inChord * 8.0) * std::exp (-inChord * 0.6);

        double left = 0.0, right = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            // Each voice slightly detuned and panned: a modest natural width to start from.
            const auto pan = (v - 1) * 0.35;
            const auto f = chords[chord][v];
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * f * t) + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * f * 1.002 * t);
            left += tone * (1.0 - pan) * 0.12 * envelope;
            right += tone * (1.0 + pan) * 0.12 * envelope;
        }

        const auto beat = std::fmod (t, 0.5);
        const auto bassEnvelope = std::exp (-beat * 5.0);
        const auto bassTone = std::sin (juce::MathConstants<double>::twoPi * bass[chord] * t) * 0.35 * bassEnvelope;

        const auto hat = std::fmod (t + 0.25, 0.5);
        const auto hatTone = (noise.nextDouble() * 2.0 - 1.0) * 0.05 * std::exp (-hat * 60.0);

        audio.setSample (0, i, (float) (left + bassTone + hatTone * 0.8));
        audio.setSample (1, i, (float) (right + bassTone + hatTone * 1.2));
    }

    // Short fades so that the clip starts and ends cleanly.
    const auto fade = std::min (length / 4, (int) (0.01 * rate));
    audio.applyGainRamp (0, fade, 0.0f, 1.0f);
    audio.applyGainRamp (length - fade, fade, 1.0f, 0.0f);
    return audio;
}

int takeScreenshot (const Options& options)
{
    juce::String error;
    auto plugin = hosting::loadPlugin (options.plugin, 48000.0, options.block, error);
    if (plugin == nullptr)
        fail (error);

    applySettings (*plugin, options);

    const auto image = hosting::captureEditor (*plugin, error);
    if (! image.isValid())
        fail (error);

    if (! hosting::writePng (image, options.screenshot, error))
        fail (error);

    if (! options.quiet)
        std::printf ("editor (%s) -> %s\n", describeSettings (*plugin).toRawUTF8(), options.screenshot.getFullPathName().toRawUTF8());
    return 0;
}

// Without a display, runs this same command again under a virtual one.
int rerunUnderVirtualDisplay (int argc, char** argv)
{
    if (std::getenv ("BROVANTA_RENDER_UNDER_XVFB") != nullptr)
        return -1;

    const auto xvfb = juce::File ("/usr/bin/xvfb-run");
    if (! xvfb.existsAsFile())
        return -1;

    setenv ("BROVANTA_RENDER_UNDER_XVFB", "1", 1);
    std::vector<char*> command { (char*) "/usr/bin/xvfb-run", (char*) "-a", (char*) "-s", (char*) "-screen 0 1280x1024x24" };
    command.insert (command.end(), argv, argv + argc);
    command.push_back (nullptr);
    execv (command[0], command.data());
    return -1;
}
} // namespace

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
        const auto options = parseArguments (args);

        if (options.screenshot != juce::File() && std::getenv ("DISPLAY") == nullptr)
        {
            rerunUnderVirtualDisplay (argc, argv);
            fail ("no display to open the editor on, and xvfb-run is not installed");
        }

        juce::ScopedJuceInitialiser_GUI juce;

        if (options.demo != juce::File())
        {
            writeWav (options.demo, makeDemo (options.demoSeconds, options.demoRate), options.demoRate, 32);
            if (! options.quiet)
                std::printf ("demo clip (%.1f s, %.0f Hz, stereo) -> %s\n", options.demoSeconds, options.demoRate, options.demo.getFullPathName().toRawUTF8());
            return 0;
        }

        if (options.screenshot != juce::File())
            return takeScreenshot (options);

        return renderFile (options);
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "brovanta-render: %s\n", failure.message.toRawUTF8());
        return 1;
    }
}
