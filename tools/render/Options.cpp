/*
 * Turns the command line into Options in one pass. Each flag sets a field, takes the next argument
 * through `next`, or ends the program for help or version. Any argument without a leading dash is
 * collected as positional. After the pass, the mode is chosen: demo and screenshot take no
 * positionals, batch mode (--out-dir) takes all of them as inputs, and otherwise exactly INPUT and
 * OUTPUT are required. Paths are resolved against the working directory at parse time, and every
 * error throws Failure with a one-line message.
 */
#include "Options.h"
#include "Failure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brovanta::render
{
const char* const usageText =
    "usage: brovanta-render [options] INPUT OUTPUT\n"
    "       brovanta-render [options] INPUT... --out-dir FOLDER\n"
    "       brovanta-render [options] --screenshot OUTPUT.png\n"
    "       brovanta-render --make-demo OUTPUT.wav [--seconds S] [--rate HZ]\n"
    "\n"
    "Runs INPUT (WAV, FLAC, Ogg Vorbis, AIFF; mono or stereo) through the Brovanta plug-in at the\n"
    "file's sample rate and writes OUTPUT as WAV, then reports loudness (EBU R128), true peak,\n"
    "mono fold-down and correlation of input and output. A mono file is rendered as a DAW renders a\n"
    "mono clip on a stereo track: the same signal in both channels, processed and written in stereo.\n"
    "\n"
    "  --plugin PATH       Brovanta.vst3 or Brovanta.lv2 bundle (default: the installed Brovanta.vst3,\n"
    "                      beside this program, in ~/.vst3, /usr/local/lib/vst3 or /usr/lib/vst3)\n"
    "  --enable on|off     effect on or off\n"
    "  --width W           width, 0 to 1\n"
    "  --color C           voicing, 0, 1 or 2\n"
    "  --duo on|off        DUO mode\n"
    "  --state FILE        load a plug-in state saved with --save-state (options above still apply)\n"
    "  --save-state FILE   save the plug-in state after the options are applied\n"
    "  --block N           host block size in samples, 1 to 65536 (default 512)\n"
    "  --bits 16|24|32     output sample format (default 32: floating point)\n"
    "  --keep-mono         render a mono file in the plug-in's mono layout and write it as mono\n"
    "                      (Brovanta widens only stereo, so it comes out unchanged)\n"
    "  --plot FILE.png     draw vectorscopes, correlation over time, mid/side spectra and the mono\n"
    "                      fold-down of input and output into one picture\n"
    "  --json FILE         save the report figures and spectra as JSON (in batch mode: all files)\n"
    "  --out-dir FOLDER    batch mode: render every INPUT into FOLDER under its own name (as .wav)\n"
    "  --plots             batch mode: also draw each file's plot into FOLDER (NAME.png)\n"
    "  --jobs N            batch mode: files rendered at once, 1 to 64 (default: one per core)\n"
    "  --screenshot FILE   render the plug-in's editor to a PNG instead of processing audio\n"
    "  --scale S           display scale of the screenshot, 1 to 4 (default 1)\n"
    "  --quiet             no progress bar and no report\n"
    "  --version           print the version and exit\n"
    "\n"
    "Exit status: 0 when every file was rendered, 1 on an error (or when any file of a batch failed),\n"
    "2 when run without arguments. See brovanta-render(1).\n";

namespace
{
// Three spellings are accepted for each state and the comparison is exact. Any other text throws
// and names the option.
bool parseSwitch (const juce::String& option, const juce::String& text)
{
    if (text == "on" || text == "1" || text == "true")
        return true;
    if (text == "off" || text == "0" || text == "false")
        return false;
    fail (option + " takes on or off, not '" + text + "'");
}

// The character check rejects text that getDoubleValue would read only in part. For example,
// "12abc" would read as 12 but fails here. For whole numbers, only digits are allowed, so "-3",
// "2.0" and "1e3" are refused even when in range. The range test then bounds the value on both
// sides.
double parseNumber (const juce::String& option, const juce::String& text, double low, double high, bool wholeNumber)
{
    const auto trimmed = text.trim();
    const auto value = trimmed.getDoubleValue();
    const auto isNumber = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE") && std::isfinite (value);

    if (! isNumber || (wholeNumber && ! trimmed.containsOnly ("0123456789")) || ! (value >= low && value <= high))
        fail (option + " must be " + (wholeNumber ? "a whole number" : "a number") + " from " + juce::String (low) + " to " + juce::String (high) + ", not '" + text + "'");

    return value;
}
} // namespace

Options parseArguments (const juce::StringArray& args)
{
    Options options;
    juce::StringArray positional;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // `next` advances i so the value is not read again as an argument. It fails when the flag
        // is the last argument.
        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                fail (arg + " needs a value");
            return args[++i];
        };
        // Relative paths are resolved against the working directory captured before the loop.
        const auto file = [&]
        { return cwd.getChildFile (next()); };

        if (arg == "--help" || arg == "-h")
        {
            std::fputs (usageText, stdout);
            // Help and version exit at once, so later arguments, even invalid ones, are never
            // checked.
            std::exit (0);
        }
        else if (arg == "--version")
        {
            std::puts ("brovanta-render " BROVANTA_VERSION_STRING);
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
            // The 16 to 32 range first rejects non-digits. Only three values then pass, so 20 fits
            // the range but fails the next test.
            options.bits = (int) parseNumber (arg, next(), 16, 32, true);
            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                fail ("--bits must be 16, 24 or 32");
        }
        else if (arg == "--plot")
            options.plot = file();
        else if (arg == "--plots")
            options.plots = true;
        else if (arg == "--json")
            options.json = file();
        else if (arg == "--out-dir")
            options.outFolder = file();
        else if (arg == "--jobs")
            options.jobs = (int) parseNumber (arg, next(), 1, 64, true);
        else if (arg == "--screenshot")
            options.screenshot = file();
        else if (arg == "--scale")
            options.scale = (float) parseNumber (arg, next(), 1.0, 4.0, false);
        else if (arg == "--make-demo")
            options.demo = file();
        else if (arg == "--seconds")
            options.demoSeconds = parseNumber (arg, next(), 0.5, 600.0, false);
        else if (arg == "--rate")
            options.demoRate = parseNumber (arg, next(), 8000.0, 384000.0, false);
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg == "--keep-mono")
            options.keepMono = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
            fail ("unknown option " + arg + " (see --help)");
        else
            positional.add (arg);
    }

    // The demo and screenshot modes skip the batch and single-file checks below; they only forbid
    // positionals.
    if (options.demo != juce::File() || options.screenshot != juce::File())
    {
        if (! positional.isEmpty())
            fail ("unexpected argument '" + positional[0] + "' (see --help)");
        return options;
    }

    // Batch mode needs at least one input and refuses the options that name a single file.
    if (options.isBatch())
    {
        if (positional.isEmpty())
            fail ("expected INPUT files to render into " + options.outFolder.getFullPathName() + " (see --help)");
        if (options.plot != juce::File())
            fail ("--plot draws one file; in batch mode --plots draws each file's plot into the output folder");
        if (options.stateOut != juce::File())
            fail ("--save-state saves one render's settings; use it without --out-dir");

        for (const auto& name : positional)
            options.inputs.add (cwd.getChildFile (name));
        return options;
    }

    // --plots is meaningful only in batch mode.
    if (options.plots)
        fail ("--plots goes with --out-dir; for one file use --plot FILE.png");
    // Single-file mode needs exactly two positionals: one INPUT and one OUTPUT.
    if (positional.size() != 2)
        fail ("expected INPUT and OUTPUT, or INPUT... --out-dir FOLDER (see --help)");

    options.inputs.add (cwd.getChildFile (positional[0]));
    options.output = cwd.getChildFile (positional[1]);
    return options;
}
} // namespace brovanta::render
