// Brovanta in Ardour, as a Debian user meets it: Debian's Ardour, driven headless by ardour7-lua
// (BrovantaSession.lua), finds the plug-in the package installs, lists and loads its factory
// presets, exports a clip through it and reopens the saved session. Each format runs in a scratch
// home of its own, in a mount namespace whose /usr shows the package installed (the scratch root
// that scripts/check-package.sh unpacks the .deb into, named by BROVANTA_TEST_PACKAGE_ROOT) and
// hides other copies of Brovanta; nothing is written outside the scratch folder.
#include "AudioComparison.h"
#include "ChildPrograms.h"
#include "FactoryPresets.h"
#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>

namespace brovanta::testing
{
namespace
{
const juce::String vendor = "VARKO-AUDIO";

// One line the session script printed: what it looked at, and what it found.
struct Finding
{
    juce::String what;
    juce::StringArray values;
};

std::vector<Finding> findingsIn (const juce::String& output)
{
    std::vector<Finding> findings;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith ("brovanta-ardour\t"))
            continue;

        auto fields = juce::StringArray::fromTokens (line, "\t", {});
        fields.remove (0);
        const auto what = fields[0];
        fields.remove (0);
        findings.push_back ({ what, fields });
    }

    return findings;
}

std::vector<Finding> all (const std::vector<Finding>& findings, const juce::String& what)
{
    std::vector<Finding> matching;
    for (const auto& finding : findings)
        if (finding.what == what)
            matching.push_back (finding);
    return matching;
}

// "label=value" fields from `first` on, by label.
std::map<juce::String, double> labelledValues (const juce::StringArray& fields, int first)
{
    std::map<juce::String, double> values;
    for (int i = first; i < fields.size(); ++i)
        if (fields[i].contains ("="))
            values[fields[i].upToFirstOccurrenceOf ("=", false, false)] = fields[i].fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
    return values;
}

// The four parameters in their own units (Enable and Duo 0 or 1, Wide 0 to 1, Color 0, 1 or 2).
struct Settings
{
    double enable = -1, width = -1, colour = -1, duo = -1;
};

std::ostream& operator<< (std::ostream& stream, const Settings& s)
{
    return stream << "Enable " << s.enable << ", Wide " << s.width << ", Color " << s.colour << ", Duo " << s.duo;
}

Settings settingsOf (const presets::FactoryPreset& preset)
{
    return { 1.0, preset.width, (double) preset.colour, preset.duo ? 1.0 : 0.0 };
}

bool same (const Settings& a, const Settings& b)
{
    // Wide moves in steps of 0.001; the others are whole numbers.
    return std::abs (a.enable - b.enable) < 1.0e-6 && std::abs (a.width - b.width) < 1.0e-6
        && std::abs (a.colour - b.colour) < 1.0e-6 && std::abs (a.duo - b.duo) < 1.0e-6;
}

// A VST3 plug-in's parameters as Ardour shows them: the framework's VST3 parameters are
// normalised (0 to 1) also in their plain form, so Color shows 0, 0.5 or 1.
std::optional<Settings> fromArdourParameters (const std::map<juce::String, double>& values)
{
    Settings s;
    for (auto [name, field] : { std::pair { parameters::enable.name, &s.enable }, std::pair { parameters::width.name, &s.width },
                                std::pair { parameters::colour.name, &s.colour }, std::pair { parameters::duo.name, &s.duo } })
    {
        const auto found = values.find (name);
        if (found == values.end())
            return std::nullopt;
        *field = found->second;
    }
    s.colour /= parameters::normalisedColour (1);
    return s;
}

// An LV2 plug-in's parameters are no ports, and Ardour shows no value for them: they are read from
// the state Ardour saved for the plug-in in a session snapshot (the plug-in's own saved state, in
// the framework's LV2 state property).
std::optional<Settings> fromSavedLv2State (const juce::File& session, const juce::String& snapshot, juce::String& error)
{
    const auto document = juce::XmlDocument::parse (session.getChildFile (snapshot + ".ardour"));
    if (document == nullptr)
    {
        error = "no snapshot " + snapshot;
        return std::nullopt;
    }

    const juce::XmlElement* processor = nullptr;
    std::function<void (const juce::XmlElement&)> search = [&] (const juce::XmlElement& element)
    {
        if (element.hasTagName ("Processor") && element.getStringAttribute ("type") == "lv2" && element.getStringAttribute ("unique-id") == "urn:varko-audio:brovanta")
            processor = &element;
        for (auto* child : element.getChildIterator())
            search (*child);
    };
    search (*document);

    const auto* lv2 = processor != nullptr ? processor->getChildByName ("lv2") : nullptr;
    if (lv2 == nullptr)
    {
        error = "no Brovanta in snapshot " + snapshot;
        return std::nullopt;
    }

    const auto stateFile = session.getChildFile ("plugins").getChildFile (processor->getStringAttribute ("id")).getChildFile (lv2->getStringAttribute ("state-dir")).getChildFile ("state.ttl");
    const auto turtle = stateFile.loadFileAsString();
    const auto property = turtle.fromFirstOccurrenceOf ("<urn:varko-audio:brovanta:StateString>", false, false).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

    juce::MemoryBlock state;
    if (property.isEmpty() || ! state.fromBase64Encoding (property))
    {
        error = "no plug-in state in " + stateFile.getFullPathName();
        return std::nullopt;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
    {
        error = "unreadable plug-in state in " + stateFile.getFullPathName();
        return std::nullopt;
    }

    return Settings { xml->getDoubleAttribute (parameters::enable.id), xml->getDoubleAttribute (parameters::width.id),
                      xml->getDoubleAttribute (parameters::colour.id) / parameters::normalisedColour (1), xml->getDoubleAttribute (parameters::duo.id) };
}

// `command` with `home` as its home and nothing else of this environment, in a mount namespace of
// its own in which /usr shows the package in `root` installed: the scratch root laid over /usr,
// the package's own Brovanta folders bound over any this machine has, and the folders under
// /usr/local where hosts also look hidden; and Ardour's MIDI patch names hidden, which an audio
// effect never needs and whose loading thread raced with the session's own XML in Ardour 7.3.
juce::StringArray withPackageInstalled (const juce::File& root, const juce::File& home, const juce::StringArray& command)
{
    static const char* const script = R"(root=$1; shift
mount -t overlay overlay -o "lowerdir=$root/usr:/usr" /usr || exit 1
for folder in lib/lv2/Brovanta.lv2 lib/vst3/Brovanta.vst3 share/vst3/presets/VARKO-AUDIO/Brovanta; do
    mount --bind "$root/usr/$folder" "/usr/$folder" || exit 1
done
for folder in /usr/local/lib/lv2 /usr/local/lib/vst3 /usr/local/share/vst3 /usr/share/ardour7/patchfiles; do
    if [ -d "$folder" ]; then mount -t tmpfs tmpfs "$folder" || exit 1; fi
done
exec "$@")";

    auto result = geteuid() == 0 ? arguments ({ "unshare", "--mount" }) : arguments ({ "unshare", "--mount", "--map-root-user" });
    result.addArray (arguments ({ "sh", "-c", script, "sh", root.getFullPathName(), "env", "-i", "HOME=" + home.getFullPathName(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8" }));
    result.addArray (command);
    return result;
}

// Runs one ardour7-lua session and prints what it found, for the record. What it prints goes
// through a file: read from a pipe, the end of it was sometimes missing. A session that hangs (as
// Ardour 7.3 did on loading a .vstpreset) is ended after two minutes; one takes about two seconds.
//
// Debian's Ardour 7.3, headless, now and then ends on a corrupted heap in code of its own, with or
// without our plug-in: freeing its export graph, the XML of its MIDI patch names or of automation
// history (seen with glibc's malloc checks). Such a run, ended by a signal, is made again from
// `beforeEachRun`, twice at most, and says so; any other failure (a hang included) fails at once.
std::vector<Finding> runArdour (const juce::File& root, const juce::File& home, const juce::StringArray& command, const juce::String& title,
                                const std::function<void()>& beforeEachRun = [] {})
{
    const auto log = home.getSiblingFile ("ardour.log");
    auto logged = arguments ({ "sh", "-c", "log=$1; shift; timeout -k 10 120 \"$@\" >\"$log\" 2>&1; echo \"brovanta-ardour-exit $?\" >>\"$log\"", "sh", log.getFullPathName() });
    logged.addArray (withPackageInstalled (root, home, command));

    for (int attempt = 1;; ++attempt)
    {
        beforeEachRun();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto run = runToEnd (logged, 180000);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        run.output = log.loadFileAsString();
        const auto status = run.output.fromLastOccurrenceOf ("brovanta-ardour-exit ", false, false).trim();
        const auto signal = status.getIntValue() > 128 ? status.getIntValue() - 128 : 0;
        const auto crashed = signal == SIGSEGV || signal == SIGABRT || signal == SIGBUS;

        std::cout << "== Ardour, " << title << " (" << juce::String (seconds, 1) << " s)\n";
        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.startsWith ("brovanta-ardour\t"))
                std::cout << "   " << line.fromFirstOccurrenceOf ("\t", false, false).replace ("\t", " | ") << "\n";

        if (crashed && attempt < 3)
        {
            std::cout << "   Ardour ended on signal " << signal << " (a crash of its own, see above); this session runs again\n";
            continue;
        }

        EXPECT_TRUE (run.succeeded() && status == "0") << "ardour7-lua " << (run.finished ? "failed, exit status " + status : juce::String ("did not finish")) << ":\n" << run.output;
        return findingsIn (run.output);
    }
}

juce::AudioBuffer<float> readWav (const juce::File& source)
{
    juce::WavAudioFormat wav;
    auto stream = source.createInputStream();
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The stereo clip the session's region plays: Ardour keeps each channel in a source of its own.
juce::AudioBuffer<float> clipOf (const juce::File& session)
{
    juce::Array<juce::File> sources[2];
    for (const auto& entry : juce::RangedDirectoryIterator (session.getChildFile ("interchange"), true, "clip*.wav"))
    {
        const auto name = entry.getFile().getFileName();
        if (name.endsWith ("%L.wav"))
            sources[0].add (entry.getFile());
        else if (name.endsWith ("%R.wav"))
            sources[1].add (entry.getFile());
    }

    if (sources[0].size() != 1 || sources[1].size() != 1)
        return {};

    const auto left = readWav (sources[0][0]), right = readWav (sources[1][0]);
    if (left.getNumChannels() != 1 || right.getNumChannels() != 1 || left.getNumSamples() != right.getNumSamples())
        return {};

    juce::AudioBuffer<float> clip (2, left.getNumSamples());
    clip.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
    clip.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
    return clip;
}

// Written as 32-bit float WAV (what the framework writes at 32 bits), as the session's sources are.
bool writeFloatWav (const juce::AudioBuffer<float>& audio, const juce::File& destination)
{
    juce::WavAudioFormat wav;
    auto stream = destination.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, (unsigned) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The largest difference between two renders of the same shape, in dB below full scale.
double largestDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double largest = 0;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs ((double) a.getSample (channel, i) - (double) b.getSample (channel, i)));
    return largest > 0 ? 20.0 * std::log10 (largest) : -std::numeric_limits<double>::infinity();
}
} // namespace

TEST (ArdourSession, FindsListsLoadsExportsAndReopensTheInstalledPlugIn)
{
    const auto* rootName = std::getenv ("BROVANTA_TEST_PACKAGE_ROOT");
    ASSERT_TRUE (rootName != nullptr && juce::File (rootName).isDirectory())
        << "BROVANTA_TEST_PACKAGE_ROOT names no folder: the package installed into a scratch root (scripts/check-ardour.sh)";
    const juce::File root (rootName);
    const auto ardour = findProgram ({ "/usr/bin/ardour7-lua" });
    ASSERT_NE (ardour, juce::File()) << "Debian's ardour is not installed (scripts/setup.sh installs it)";
    const auto renderer = root.getChildFile ("usr/bin/brovanta-render");

    // The export goes through the preset that sets the most: DUO on and a voicing other than the first.
    const presets::FactoryPreset* exported = &presets::all[std::size (presets::all) - 1];
    for (const auto& preset : presets::all)
        if (preset.duo && preset.colour != 0)
        {
            exported = &preset;
            break;
        }

    juce::StringArray presetNames;
    for (const auto& preset : presets::all)
        presetNames.add (preset.name);

    const auto scratch = juce::File::createTempFile ("brovanta-ardour");
    ASSERT_TRUE (scratch.createDirectory());
    const auto script = juce::File (BROVANTA_ARDOUR_SESSION_SCRIPT).getFullPathName();
    constexpr auto seconds = 2;

    for (const juce::String format : { "LV2", "VST3" })
    {
        SCOPED_TRACE (format.toStdString());
        const auto folder = scratch.getChildFile (format);
        const auto home = folder.getChildFile ("home"), session = folder.getChildFile ("session"), exports = folder.getChildFile ("exports");
        ASSERT_TRUE (home.createDirectory() && exports.createDirectory());
        const auto bundle = root.getChildFile (format == "LV2" ? "usr/lib/lv2/Brovanta.lv2" : "usr/lib/vst3/Brovanta.vst3");

        // VST3 plug-ins are found by Ardour's own scanner, which its plug-in manager runs; the
        // session then reads what the scanner found (as Ardour does at start).
        auto create = arguments ({ "sh", "-c", "LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q /usr/lib/vst3/Brovanta.vst3 && exec \"$@\"", "sh" });
        if (format == "LV2")
            create.clear();
        create.addArray (arguments ({ ardour.getFullPathName(), script, "create", format, session.getFullPathName(), exports.getFullPathName(), juce::String (seconds), exported->name }));
        create.addArray (presetNames);
        const auto created = runArdour (root, home, create, format + ": scan, presets, export, save", [&]
                                        {
                                            session.deleteRecursively();
                                            exports.deleteRecursively();
                                            exports.createDirectory();
                                        });

        // Ardour's scanner found it, under its maker, with a stereo input and output.
        const auto found = all (created, "found");
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].values[1], vendor);
        EXPECT_EQ (found[0].values[3], "2");
        EXPECT_EQ (found[0].values[4], "2");
        if (format == "LV2")
        {
            EXPECT_EQ (found[0].values[2], "Plugin") << "Ardour files the plug-in under this category";
        }

        // Ardour lists the factory presets by name, each once, and no other. (Ardour 7 lists a VST3
        // plug-in's .vstpreset files only in an instance's preset menu, which its Lua interface
        // does not show; there each is found by its name below.)
        juce::StringArray listed;
        for (const auto& finding : all (created, "listed"))
            listed.add (finding.values[0]);
        listed.sort (false);
        auto expectedNames = presetNames;
        expectedNames.sort (false);
        if (format == "LV2")
        {
            EXPECT_EQ (listed.joinIntoString ("; "), expectedNames.joinIntoString ("; "));
        }
        else
        {
            EXPECT_TRUE (listed.isEmpty()) << "Ardour now lists VST3 presets: check them here";
        }

        // Each preset, found by its name and loaded, sets the four parameters to its values.
        EXPECT_TRUE (all (created, "missing").empty() && all (created, "refused").empty());
        const auto loaded = all (created, "loaded");
        ASSERT_EQ (loaded.size(), std::size (presets::all));
        for (size_t i = 0; i < loaded.size(); ++i)
        {
            const auto& preset = presets::all[i];
            SCOPED_TRACE (preset.name);
            EXPECT_EQ (loaded[i].values[0], preset.name);
            EXPECT_EQ (loaded[i].values[2], preset.name) << "the preset Ardour says is loaded";

            juce::String error;
            const auto values = format == "LV2" ? fromSavedLv2State (session, loaded[i].values[1], error)
                                                : fromArdourParameters (labelledValues (loaded[i].values, 3));
            ASSERT_TRUE (values.has_value()) << error;
            std::cout << "   " << format << " " << preset.name << ": " << *values << "\n";
            EXPECT_TRUE (same (*values, settingsOf (preset))) << *values << "; the table says " << settingsOf (preset);
        }

        // The clip through the track with the preset loaded is what brovanta-render makes of the
        // region (its two channels, as the session keeps them) with the same settings.
        const auto dry = clipOf (session);
        ASSERT_EQ (dry.getNumChannels(), 2);
        ASSERT_EQ (dry.getNumSamples(), seconds * 48000);
        const auto dryFile = exports.getChildFile ("clip.wav");
        ASSERT_TRUE (writeFloatWav (dry, dryFile));
        const auto wet = readWav (exports.getChildFile ("wet/export.wav"));
        const auto expectedFile = exports.getChildFile ("brovanta-render.wav");
        const auto render = runToEnd ({ renderer.getFullPathName(), "--quiet", "--plugin", bundle.getFullPathName(), "--width", juce::String (exported->width),
                                        "--color", juce::String (exported->colour), "--duo", exported->duo ? "on" : "off",
                                        dryFile.getFullPathName(), expectedFile.getFullPathName() });
        ASSERT_TRUE (render.succeeded()) << render.output;
        const auto expected = readWav (expectedFile);
        ASSERT_EQ (wet.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (wet.getNumSamples(), expected.getNumSamples());
        const auto bitExact = identical (wet, expected);
        const auto difference = largestDifferenceDb (wet, expected);
        std::cout << "   " << format << " export through " << exported->name << " against brovanta-render: "
                  << (bitExact ? juce::String ("identical to the bit") : "largest difference " + juce::String (difference, 1) + " dBFS") << "\n";
        EXPECT_LT (difference, -120.0);
        EXPECT_GT (largestDifferenceDb (wet, dry), -40.0) << "the export went through the plug-in unchanged";

        ASSERT_EQ (all (created, "saved").size(), 1u);
        EXPECT_EQ (all (created, "saved")[0].values[0], exported->name);

        // Closed and reopened: the preset's name and the parameters come back.
        const auto reopened = all (runArdour (root, home, { ardour.getFullPathName(), script, "reopen", format, session.getFullPathName() }, format + ": reopen"), "reopened");
        ASSERT_EQ (reopened.size(), 1u);
        EXPECT_EQ (reopened[0].values[0], exported->name);
        juce::String error;
        const auto values = format == "LV2" ? fromSavedLv2State (session, reopened[0].values[1], error)
                                            : fromArdourParameters (labelledValues (reopened[0].values, 2));
        ASSERT_TRUE (values.has_value()) << error;
        std::cout << "   " << format << " reopened: " << exported->name << ", " << *values << "\n";
        EXPECT_TRUE (same (*values, settingsOf (*exported))) << *values;
    }

    scratch.deleteRecursively();
}
} // namespace brovanta::testing
