// brovanta-render as a user runs it: its renders equal what the hosted plug-in produces, a mono file
// is widened as on a stereo track, options and state files reach the plug-in, the bundle it takes by
// default is the one built or installed with it, the LV2 build sounds like the VST3 build, and bad
// input ends with a clear error, a non-zero exit and no output file.
#include "RenderToolFixture.h"

using namespace brovanta::testing;

namespace
{
// Passes the arguments unchanged to runRenderTool, which puts the renderer's path in front and
// returns its exit code with stdout and stderr together in one string.
RunResult run (const juce::StringArray& args)
{
    return runRenderTool (args);
}

// Each test gets its own scratch folder from RenderToolTest, so the fixed names used below
// (in.wav, out.wav, report.json) never collide between tests.
class RenderTest : public RenderToolTest
{
protected:
    // Writes noise with a little stereo structure as a WAV file and returns it.
    juce::AudioBuffer<float> writeNoise (const juce::File& destination, int channels, double rate, int samples, int bits = 32, unsigned seed = 1)
    {
        // With the default seed of 1, two calls with the same channel and sample counts generate
        // the same noise.
        const auto audio = correlatedNoise (channels, samples, seed);
        writeWav (destination, audio, rate, bits);
        // Returns the buffer generated in memory, so callers compare renders with the signal
        // itself rather than with what is read back from the file.
        return audio;
    }
};

// What a stereo track carries for a mono clip: the same signal in both channels.
juce::AudioBuffer<float> onStereoTrack (const juce::AudioBuffer<float>& mono)
{
    // Only channel 0 of the source is read: both output channels are copies of it, of the same
    // length.
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        stereo.copyFrom (channel, 0, mono, 0, 0, mono.getNumSamples());
    return stereo;
}

// True only for exactly two channels whose samples match bit for bit; a buffer with one or three
// channels gives false.
bool sameChannels (const juce::AudioBuffer<float>& audio)
{
    // memcmp compares raw bytes, so even a difference in the last bit of one sample makes the
    // channels count as different.
    return audio.getNumChannels() == 2 && std::memcmp (audio.getReadPointer (0), audio.getReadPointer (1), sizeof (float) * (size_t) audio.getNumSamples()) == 0;
}
} // namespace

// Covers stereo and mono files at three rates and uneven block sizes (333, 64), since the renderer
// must split the file into the same blocks as the hosted render to match it exactly.
TEST_F (RenderTest, OutputEqualsTheHostedPluginForFileLayoutsAndRates)
{
    const struct
    {
        int channels;
        double rate;
        float width;
        int colour;
        bool duo;
        // Passed both to the renderer as --block and to hostedRender, so both process the audio in
        // identical blocks.
        int block;
        bool keepMono;
    } cases[] = {
        { 2, 44100.0, 1.0f, 0, false, 512, false },
        { 2, 96000.0, 0.5f, 2, true, 333, false },
        { 1, 44100.0, 1.0f, 1, true, 512, false },
        { 1, 96000.0, 0.7f, 0, false, 64, false },
        { 1, 48000.0, 1.0f, 2, true, 256, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.rate) + (c.keepMono ? ", kept mono" : ""));
        // Half a second of audio: the rate is cast to int before halving, so 44100 gives 22050
        // samples; in.wav is rewritten on each pass.
        const auto input = writeNoise (file ("in.wav"), c.channels, c.rate, (int) c.rate / 2);

        juce::StringArray args{ "--quiet", "--width", juce::String (c.width), "--color", juce::String (c.colour), "--duo", c.duo ? "on" : "off",
                                "--block", juce::String (c.block), file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() };
        if (c.keepMono)
            args.add ("--keep-mono");
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        // Filled by readWav from the file's header, so the checks below see what was actually
        // written.
        double rate = 0.0;
        unsigned bits = 0;
        const auto rendered = readWav (file ("out.wav"), &rate, &bits);
        EXPECT_EQ (rate, c.rate);
        // No --bits is given here, so 32 bits is the renderer's default output depth.
        EXPECT_EQ (bits, 32u);

        // A mono file is played as on a stereo track, and written in stereo, unless kept mono.
        const auto track = c.channels == 1 && ! c.keepMono ? onStereoTrack (input) : input;
        // A mono file rendered normally comes out with two channels; with --keep-mono it keeps
        // one.
        EXPECT_EQ (rendered.getNumChannels(), track.getNumChannels());
        // The reference is rendered from `track`, the stereo copy for a widened mono file, so the
        // tool must duplicate the channel exactly as a stereo track would.
        EXPECT_TRUE (identical (rendered, hostedRender (vst3Bundle, track, c.rate, c.block, c.width, c.colour, c.duo)));

        // The widened stereo file is no longer equal to its input.
        if (c.channels == 2)
        {
            // Holds even for the first case at width 1 with colour 0 and DUO off, so every stereo
            // setting tried here changes the audio.
            EXPECT_FALSE (identical (rendered, input));
        }
    }
}

// The user's case: DUO on a mono vocal. As on a stereo track it comes out wide, the channels no
// longer alike; kept mono it comes out unchanged, as the plug-in's mono layout passes audio through.
// The report says which was done.
TEST_F (RenderTest, MonoFileIsWidenedAsOnAStereoTrackUnlessKeptMono)
{
    // 24000 samples at 48 kHz is half a second of single-channel noise.
    const auto mono = writeNoise (file ("vocal.wav"), 1, 48000.0, 24000);

    // A null option means no extra flag; layout is the report's "layout" string, and reportLine is
    // what the console output must contain.
    const struct
    {
        const char* option;
        int channels;
        const char* layout;
        const char* reportLine;
    } cases[] = {
        { nullptr, 2, "mono, rendered in stereo", "mono file: rendered as on a stereo track (the same signal in both channels) and written in stereo" },
        { "--keep-mono", 1, "mono, kept mono", "mono file kept mono (--keep-mono)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout);
        // The same report and output paths are reused by both cases, and each run overwrites them.
        juce::StringArray args{ "--duo", "on", "--width", "1", "--json", file ("report.json").getFullPathName(), file ("vocal.wav").getFullPathName(), file ("out.wav").getFullPathName() };
        if (c.option != nullptr)
            args.add (c.option);
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (c.reportLine)) << result.output;

        const auto json = readJson (file ("report.json"));
        EXPECT_EQ (json["layout"].toString(), c.layout);
        // fileChannels always reports the file's single channel, while channels gives the count
        // actually rendered: 2, or 1 when kept mono.
        EXPECT_EQ (figure (json, "fileChannels"), 1.0);
        EXPECT_EQ (figure (json, "channels"), (double) c.channels);

        const auto rendered = readWav (file ("out.wav"));
        ASSERT_EQ (rendered.getNumChannels(), c.channels);
        if (c.channels == 2)
        {
            // A bitwise comparison: the two channels must differ, not merely be unequal in level.
            EXPECT_FALSE (sameChannels (rendered)) << "DUO's delays differ per channel, so a widened mono file has two different channels";
            EXPECT_FALSE (identical (rendered, onStereoTrack (mono)));
            // A mean correlation below 0.9 means the two channels have drifted well apart from the
            // identical pair the widener started with.
            EXPECT_LT (figure (json, "out.meanCorrelation"), 0.9);
        }
        else
        {
            // In the mono layout the output must equal the input sample for sample.
            EXPECT_TRUE (identical (rendered, mono));
        }
    }
}

TEST_F (RenderTest, ReportsLevelsWidthAndSpeed)
{
    // 48000 samples at 48 kHz, which the report prints as "1.00 s".
    writeNoise (file ("in.wav"), 2, 48000.0, 48000);
    const auto result = run ({ "--width", "1", file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // Without --plugin, the bundle built with this renderer.
    const auto plugin = "plug-in " + vst3Bundle.getFullPathName();
    // The settings line shows the defaults for colour and DUO, which are not given here; "blocks
    // of 512" is the default block size.
    for (auto* expected : { "Enable On, Wide 1.00, Color 0, Duo Off", plugin.toRawUTF8(), "1.00 s at 48000 Hz, 2 channels, blocks of 512", "faster than real time",
                            "input   peak", "output  peak", "correlation", "LUFS", "dBTP", "mono fold-down", "worst mono fold-down loss" })
        EXPECT_TRUE (result.output.contains (expected)) << expected << "\n"
                                                        << result.output;
    // No "mono file" wording may appear for a two-channel input.
    EXPECT_FALSE (result.output.contains ("mono file")) << "a stereo file needs no word on its layout";
}

// A renderer copied out of its build folder takes the bundle installed with it (<prefix>/bin and
// <prefix>/lib/vst3, as the package lays them out), or else the user's ~/.vst3.
TEST_F (RenderTest, WithoutPluginTheBundleInstalledWithItIsUsed)
{
    // 4800 samples, a tenth of a second, is enough since only the report's plug-in line is
    // checked.
    writeNoise (file ("in.wav"), 2, 48000.0, 4800);
    const auto home = file ("home");
    // The fake home's .vst3 folder is created once and serves the second layout.
    ASSERT_TRUE (home.getChildFile (".vst3").createDirectory());

    const struct
    {
        const char* name;
        juce::File program, bundle;
    } layouts[] = {
        { "installed beside it", file ("usr/bin/brovanta-render"), file ("usr/lib/vst3/Brovanta.vst3") },
        { "in the user's plug-ins", file ("local/bin/brovanta-render"), home.getChildFile (".vst3/Brovanta.vst3") },
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.name);
        ASSERT_TRUE (l.program.getParentDirectory().createDirectory());
        // The renderer binary itself is copied, so it runs from a path with no build folder beside
        // it.
        ASSERT_TRUE (renderTool.copyFileTo (l.program));
        ASSERT_TRUE (l.program.setExecutePermission (true));
        ASSERT_TRUE (l.bundle.getParentDirectory().createDirectory());
        // A symbolic link to the built bundle stands at the place this layout expects it.
        ASSERT_TRUE (vst3Bundle.createSymbolicLink (l.bundle, true));

        // env sets HOME to the scratch folder, so the user's ~/.vst3 lookup resolves inside it; no
        // --plugin is given, so the renderer must find the bundle itself.
        const auto result = runCommand ({ "env", "HOME=" + home.getFullPathName(), l.program.getFullPathName(), file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // The trailing newline makes the match cover the whole path, not just a prefix of a longer
        // one.
        EXPECT_TRUE (result.output.contains ("plug-in " + l.bundle.getFullPathName() + "\n")) << result.output;
        // The link is removed so the next layout cannot find this one's bundle.
        l.bundle.deleteFile();
    }
}

TEST_F (RenderTest, PrintsItsVersion)
{
    const auto result = run ({ "--version" });
    EXPECT_EQ (result.exitCode, 0);
    // The version macro is joined to the literals at compile time, so the whole output must match
    // exactly, newline included.
    EXPECT_EQ (result.output, "brovanta-render " BROVANTA_VERSION_STRING "\n");
}

TEST_F (RenderTest, BitDepthsAndStateFilesRoundTrip)
{
    const auto input = writeNoise (file ("in.wav"), 2, 48000.0, 24000);

    // Settings saved with one render and loaded in the next give the same sound.
    ASSERT_EQ (run ({ "-q", "--width", "0.6", "--color", "2", "--duo", "on", "--save-state", file ("settings.state").getFullPathName(),
                      file ("in.wav").getFullPathName(), file ("a.wav").getFullPathName() })
                   .exitCode,
               0);
    // --save-state must have written the state file before the next run loads it.
    ASSERT_TRUE (file ("settings.state").existsAsFile());
    const auto fromState = run ({ "--state", file ("settings.state").getFullPathName(), file ("in.wav").getFullPathName(), file ("b.wav").getFullPathName() });
    ASSERT_EQ (fromState.exitCode, 0) << fromState.output;
    // The settings line proves that the state's width, colour and DUO reached the plug-in, with no
    // options on the command line.
    EXPECT_TRUE (fromState.output.contains ("Wide 0.60, Color 2, Duo On")) << fromState.output;
    // Both renders come from the same input, so equal files mean the saved state reproduces the
    // sound exactly.
    EXPECT_TRUE (identical (readWav (file ("a.wav")), readWav (file ("b.wav"))));

    // Options given after a state override it.
    ASSERT_EQ (run ({ "-q", "--state", file ("settings.state").getFullPathName(), "--duo", "off", file ("in.wav").getFullPathName(), file ("c.wav").getFullPathName() }).exitCode, 0);
    // The reference keeps the state's width 0.6 and colour 2 but has DUO off, matching the option
    // given after --state; 512 is the default block size.
    EXPECT_TRUE (identical (readWav (file ("c.wav")), hostedRender (vst3Bundle, input, 48000.0, 512, 0.6f, 2, false)));

    for (const int bits : { 16, 24 })
    {
        const auto name = "out" + juce::String (bits) + ".wav";
        ASSERT_EQ (run ({ "-q", "--bits", juce::String (bits), file ("in.wav").getFullPathName(), file (name).getFullPathName() }).exitCode, 0);
        unsigned written = 0;
        const auto audio = readWav (file (name), nullptr, &written);
        // The depth read back from the header must be the depth requested.
        EXPECT_EQ (written, (unsigned) bits);
        // A lower bit depth must not change the length: all 24000 samples survive.
        EXPECT_EQ (audio.getNumSamples(), 24000);
    }
}

TEST_F (RenderTest, BadInputFailsCleanlyWithoutOutput)
{
    writeNoise (file ("stereo.wav"), 2, 48000.0, 4800);
    writeNoise (file ("three.wav"), 3, 48000.0, 4800);
    file ("text.wav").replaceWithText ("this is not audio");

    // A WAV whose data was cut off half-way.
    writeNoise (file ("full.wav"), 2, 48000.0, 48000);
    // The file's bytes are copied so that a shortened copy can be made from them.
    juce::MemoryBlock bytes;
    file ("full.wav").loadFileAsData (bytes);
    // Keeping only the first half of the bytes leaves the header intact, but the data is shorter
    // than the header declares.
    file ("cut.wav").replaceWithData (bytes.getData(), bytes.getSize() / 2);
    // Removing the full file means only the broken inputs remain.
    file ("full.wav").deleteFile();

    // A bundle folder whose binary is not a plug-in.
    const auto fakeBundle = file ("Fake.vst3");
    fakeBundle.getChildFile ("Contents/x86_64-linux").createDirectory();
    // The folder has the shape of a Linux VST3 bundle, but its binary is plain text.
    fakeBundle.getChildFile ("Contents/x86_64-linux/Fake.so").replaceWithText ("not a library");
    file ("garbage.state").replaceWithText ("not a state");

    const auto in = file ("stereo.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    const struct
    {
        const char* name;
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { "missing input", { file ("nothing.wav").getFullPathName(), out }, "no such file" },
        { "input is a folder", { folder.getFullPathName(), out }, "cannot read" },
        { "unknown format", { file ("text.wav").getFullPathName(), out }, "not a WAV, FLAC, Ogg Vorbis or AIFF file" },
        { "truncated data", { file ("cut.wav").getFullPathName(), out }, "truncated" },
        { "three channels", { file ("three.wav").getFullPathName(), out }, "has 3 channels" },
        { "width above range", { "--width", "1.5", in, out }, "--width must be a number from 0 to 1" },
        { "width not a number", { "--width", "wide", in, out }, "--width must be" },
        { "colour out of range", { "--color", "3", in, out }, "--color must be a whole number from 0 to 2" },
        { "block of zero", { "--block", "0", in, out }, "--block must be" },
        { "unsupported bits", { "--bits", "20", in, out }, "--bits must be 16, 24 or 32" },
        { "switch word", { "--duo", "maybe", in, out }, "--duo takes on or off" },
        { "unknown option", { "--loud", in, out }, "unknown option --loud" },
        { "missing output", { in }, "expected INPUT and OUTPUT" },
        { "bundle missing", { "--plugin", file ("None.vst3").getFullPathName(), in, out }, "plug-in bundle not found" },
        { "bundle does not load", { "--plugin", fakeBundle.getFullPathName(), in, out }, "no VST3 plug-in could be loaded" },
        { "not a bundle", { "--plugin", file ("stereo.wav").getFullPathName(), in, out }, "not a plug-in bundle" },
        { "bad state file", { "--state", file ("garbage.state").getFullPathName(), in, out }, "is not a plug-in state" },
        { "output folder missing", { in, file ("no/such/folder/out.wav").getFullPathName() }, "cannot write" },
        { "output is a folder", { in, folder.getFullPathName() }, "cannot write" },
        { "output is the input", { in, in }, "will not write over the input" },
        { "plot is the input", { "--plot", in, in, out }, "will not write over the input" },
        { "jobs of zero", { "--jobs", "0", in, "--out-dir", file ("batch").getFullPathName() }, "--jobs must be a whole number from 1 to 64" },
        { "one plot in batch mode", { "--plot", file ("p.png").getFullPathName(), in, "--out-dir", file ("batch").getFullPathName() }, "--plots" },
        { "scale above range", { "--scale", "5", "--screenshot", file ("editor.png").getFullPathName() }, "--scale must be a number from 1 to 4" },
    };

    // Taken after every input file is prepared, so any file or folder a failing run leaves behind
    // shows up as a difference.
    const auto before = filesInFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = run (c.args);
        EXPECT_NE (result.exitCode, 0);
        // Every error starts with the program's name and a colon.
        EXPECT_TRUE (result.output.startsWith ("brovanta-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // trim drops the final newline, so a result of -1 means the message is a single line.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "one line expected: " << result.output;
        // No output file, plot, screenshot or batch folder may be created by a failing run.
        EXPECT_EQ (filesInFolder(), before);
    }
}

TEST_F (RenderTest, Lv2BuildRendersLikeTheVst3Build)
{
    // The LV2 bundle is listed by the standard LV2 tools...
    juce::ChildProcess lv2ls;
    // LV2_PATH is set to the folder holding the bundle so that lv2ls searches it.
    ASSERT_TRUE (lv2ls.start ("env LV2_PATH=" + lv2Bundle.getParentDirectory().getFullPathName() + " lv2ls"));
    // The plug-in's URI must appear among the listed plug-ins.
    EXPECT_TRUE (lv2ls.readAllProcessOutput().contains ("urn:varko-audio:brovanta"));

    // ...and sounds exactly like the VST3 bundle.
    writeNoise (file ("in.wav"), 2, 44100.0, 22050);
    const struct
    {
        const char* width;
        const char* colour;
        const char* duo;
    } settings[] = { { "0", "0", "off" }, { "1", "1", "off" }, { "0.5", "2", "on" } };

    for (const auto& s : settings)
    {
        SCOPED_TRACE (juce::String (s.width) + " " + s.colour + " " + s.duo);
        // The shared arguments end at the input; each variant then adds its own --plugin and
        // output file.
        const juce::StringArray common{ "-q", "--width", s.width, "--color", s.colour, "--duo", s.duo, file ("in.wav").getFullPathName() };

        auto viaVst3 = common;
        viaVst3.addArray ({ "--plugin", vst3Bundle.getFullPathName(), file ("vst3.wav").getFullPathName() });
        auto viaLv2 = common;
        viaLv2.addArray ({ "--plugin", lv2Bundle.getFullPathName(), file ("lv2.wav").getFullPathName() });

        const auto vst3 = run (viaVst3);
        ASSERT_EQ (vst3.exitCode, 0) << vst3.output;
        const auto lv2 = run (viaLv2);
        ASSERT_EQ (lv2.exitCode, 0) << lv2.output;
        // With -q an LV2 render that succeeds prints nothing at all.
        EXPECT_TRUE (lv2.output.isEmpty()) << lv2.output;
        // The two bundles must give bit-identical files for every setting.
        EXPECT_TRUE (identical (readWav (file ("vst3.wav")), readWav (file ("lv2.wav"))));
    }
}

TEST_F (RenderTest, ScreenshotAndDemoClip)
{
    const auto demo = run ({ "--make-demo", file ("demo.wav").getFullPathName(), "--seconds", "2", "--rate", "44100" });
    ASSERT_EQ (demo.exitCode, 0) << demo.output;
    double rate = 0.0;
    const auto clip = readWav (file ("demo.wav"), &rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (clip.getNumChannels(), 2);
    // Two seconds at 44100 Hz gives exactly 88200 frames.
    EXPECT_EQ (clip.getNumSamples(), 88200);
    EXPECT_GT (clip.getMagnitude (0, clip.getNumSamples()), 0.1f);
    // The clip must be clearly audible (above 0.1) without exceeding full scale.
    EXPECT_LE (clip.getMagnitude (0, clip.getNumSamples()), 1.0f);
    // A stereo clip with some width, not two copies of one channel.
    EXPECT_NE (std::memcmp (clip.getReadPointer (0), clip.getReadPointer (1), sizeof (float) * (size_t) clip.getNumSamples()), 0);

    const auto shot = run ({ "--width", "0.5", "--color", "1", "--screenshot", file ("editor.png").getFullPathName() });
    ASSERT_EQ (shot.exitCode, 0) << shot.output;
    const auto image = juce::ImageFileFormat::loadFrom (file ("editor.png"));
    // At the default scale the editor picture is 350 by 572 pixels.
    EXPECT_EQ (image.getWidth(), 350);
    EXPECT_EQ (image.getHeight(), 572);

    // At a display scale of 2 the host's window, and so the picture, is twice as large each way.
    const auto scaled = run ({ "--scale", "2", "--screenshot", file ("editor2.png").getFullPathName() });
    ASSERT_EQ (scaled.exitCode, 0) << scaled.output;
    const auto large = juce::ImageFileFormat::loadFrom (file ("editor2.png"));
    // Twice the default size in each direction: 700 by 1144.
    EXPECT_EQ (large.getWidth(), 700);
    EXPECT_EQ (large.getHeight(), 1144);
}
