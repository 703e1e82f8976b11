/*
 * Turns a FileReport into three forms: a multi-line text report, a one-line summary, and a JSON
 * object. All three share the same formatting rule, in which NaN and infinite figures become text
 * markers in the text forms and empty vars in JSON. The JSON is built from DynamicObjects filled
 * by name and value pairs. Numbers are rounded to a fixed number of decimals so the output stays
 * short.
 */
#include "Report.h"

#include <cmath>

namespace brovanta::render
{
namespace
{
// Non-negative values, zero included, get a leading plus only when sign is asked for, so fixed
// (3.0, 1, true) gives "+3.0" while fixed (3.0, 1) gives "3.0".
juce::String fixed (double value, int decimals, bool sign = false)
{
    if (std::isnan (value))
        return "n/a";
    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "+inf";
    return (sign && value >= 0.0 ? "+" : "") + juce::String (value, decimals);
}

// The side-to-mid difference is worked out here from the two levels rather than stored in the
// figures.
juce::String levels (const char* label, const StereoFigures& f)
{
    return juce::String::formatted ("  %-7s peak %7.2f dBFS   mid %7.2f dB   side %7.2f dB   side-mid %7.2f dB   correlation %+.3f\n",
                                    label, f.peakDb, f.midDb, f.sideDb, f.sideDb - f.midDb, f.correlation);
}

juce::String loudness (const char* label, const SignalAnalysis& a)
{
    const auto& l = a.loudness;
    return juce::String::formatted ("  %-7s %9s LUFS  %6s LU  %8s dBTP  %9s LUFS  %6s / %s\n", label,
                                    fixed (l.integratedLufs, 1).toRawUTF8(), fixed (l.rangeLu, 1).toRawUTF8(),
                                    fixed (l.truePeakDbtp, 1, true).toRawUTF8(), fixed (l.foldDownLufs, 1).toRawUTF8(),
                                    fixed (a.correlation.mean, 2, true).toRawUTF8(), fixed (a.correlation.lowest, 2, true).toRawUTF8());
}

// A NaN worst loss stands for a report with no fold-down to compare, and it gets a sentence
// instead of a number.
juce::String worstLoss (const Comparison& c)
{
    if (std::isnan (c.worstFoldDownLossDb))
        return "no fold-down to compare";
    return fixed (c.worstFoldDownLossDb, 1, true) + " dB at " + juce::String (juce::roundToInt (c.worstFoldDownLossHz)) + " Hz";
}

// A non-finite value becomes an empty var instead of a number. A finite value is rounded to
// decimals places, so 0.123456 at 4 decimals becomes 1234.56, rounds to 1235, and is divided back
// to 0.1235.
juce::var number (double value, int decimals = 4)
{
    if (! std::isfinite (value))
        return {};
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

// Non-finite entries become empty vars rather than being dropped, so each list keeps the same
// length and index order as its band centres or time steps.
juce::var numbers (const std::vector<double>& values, int decimals)
{
    juce::Array<juce::var> list;
    for (auto value : values)
        list.add (number (value, decimals));
    return list;
}

// Float values are widened to double and then rounded by the same rule as the double lists.
juce::var numbers (const std::vector<float>& values, int decimals)
{
    return numbers (std::vector<double> (values.begin(), values.end()), decimals);
}

// The new DynamicObject is reference-counted and owned by the returned var. A repeated name
// overwrites the earlier property, so the last pair wins.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* result = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        result->setProperty (name, value);
    return juce::var (result);
}

juce::var signalToJson (const SignalAnalysis& a)
{
    return object ({
        { "integratedLufs", number (a.loudness.integratedLufs) },
        { "loudnessRangeLu", number (a.loudness.rangeLu) },
        { "truePeakDbtp", number (a.loudness.truePeakDbtp) },
        { "foldDownLufs", number (a.loudness.foldDownLufs) },
        { "samplePeakDbfs", number (a.levels.peakDb) },
        { "midDbfs", number (a.levels.midDb) },
        { "sideDbfs", number (a.levels.sideDb) },
        { "correlation", number (a.levels.correlation) },
        { "meanCorrelation", number (a.correlation.mean) },
        { "lowestCorrelation", number (a.correlation.lowest) },
    });
}
} // namespace

// Any channel count other than 1 reads as stereo. A mono file is either rendered as stereo or kept
// mono, which is told apart by the channel count used for rendering.
juce::String describeLayout (const FileReport& r)
{
    if (r.fileChannels != 1)
        return "stereo";
    return r.channels == 2 ? "mono, rendered in stereo" : "mono, kept mono";
}

juce::String describeReport (const FileReport& r)
{
    juce::String text;
    text << r.input.getFileName() << " -> " << r.output.getFullPathName() << "\n";
    text << "  " << r.settings << "\n";
    text << "  plug-in " << r.plugin.getFullPathName() << "\n";
    // The two mono cases match describeLayout: two rendering channels mean the mono signal was fed
    // to both sides, and anything else means it was kept mono.
    if (r.fileChannels == 1 && r.channels == 2)
        text << "  mono file: rendered as on a stereo track (the same signal in both channels) and written in stereo\n";
    else if (r.fileChannels == 1)
        text << "  mono file kept mono (--keep-mono): Brovanta widens only stereo, so the sound passes unchanged\n";
    // Speed is audio length divided by the time spent, so 10 s of audio rendered in 0.05 s prints
    // 200x; a zero time prints 0x instead of dividing by zero.
    text << juce::String::formatted ("  %.2f s at %.0f Hz, %d channel%s, blocks of %d; rendered %.0fx faster than real time (%.0fx with the analysis)\n",
                                     r.seconds, r.sampleRate, r.channels, r.channels == 1 ? "" : "s", r.block,
                                     r.renderSeconds > 0.0 ? r.seconds / r.renderSeconds : 0.0,
                                     r.analysedSeconds > 0.0 ? r.seconds / r.analysedSeconds : 0.0);
    text << levels ("input", r.in.levels) << levels ("output", r.out.levels);
    text << "          loudness (R128)   range     true peak   mono fold-down   correlation mean / lowest\n";
    text << loudness ("input", r.in) << loudness ("output", r.out);
    text << juce::String::formatted ("  %-7s %9s LU               %8s dB    %9s LU\n", "change",
                                     fixed (r.change.loudnessChangeLu, 1, true).toRawUTF8(), fixed (r.change.truePeakChangeDb, 1, true).toRawUTF8(),
                                     fixed (r.change.foldDownChangeLu, 1, true).toRawUTF8());
    text << "  worst mono fold-down loss (1/12-octave bands): " << worstLoss (r.change) << "\n";
    return text;
}

// Only mono files get their layout in parentheses, and stereo files show just the name.
juce::String summariseReport (const FileReport& r)
{
    return r.input.getFileName() + (r.fileChannels == 1 ? " (" + describeLayout (r) + ")" : juce::String()) + ": " + fixed (r.in.loudness.integratedLufs, 1) + " -> " + fixed (r.out.loudness.integratedLufs, 1) + " LUFS (" + fixed (r.change.loudnessChangeLu, 1, true) + " LU), true peak " + fixed (r.out.loudness.truePeakDbtp, 1, true) + " dBTP, fold-down " + fixed (r.change.foldDownChangeLu, 1, true) + " LU, correlation " + fixed (r.in.correlation.mean, 2, true) + " -> " + fixed (r.out.correlation.mean, 2, true) + " (lowest " + fixed (r.out.correlation.lowest, 2, true) + "), worst fold-down loss " + worstLoss (r.change);
}

// The band centres, bands per octave, and correlation window and hop come from the input's
// analysis alone and label the output arrays as well. The two speed figures are rounded to one
// decimal and are 0 when no time was measured.
juce::var reportToJson (const FileReport& r)
{
    return object ({
        { "input", r.input.getFullPathName() },
        { "output", r.output.getFullPathName() },
        { "plugin", r.plugin.getFullPathName() },
        { "settings", r.settings },
        { "sampleRate", r.sampleRate },
        { "fileChannels", r.fileChannels },
        { "channels", r.channels },
        { "layout", describeLayout (r) },
        { "seconds", number (r.seconds) },
        { "renderSpeed", number (r.renderSeconds > 0.0 ? r.seconds / r.renderSeconds : 0.0, 1) },
        { "renderAndAnalysisSpeed", number (r.analysedSeconds > 0.0 ? r.seconds / r.analysedSeconds : 0.0, 1) },
        { "in", signalToJson (r.in) },
        { "out", signalToJson (r.out) },
        { "change", object ({
                        { "loudnessLu", number (r.change.loudnessChangeLu) },
                        { "foldDownLu", number (r.change.foldDownChangeLu) },
                        { "truePeakDb", number (r.change.truePeakChangeDb) },
                        { "worstFoldDownLossDb", number (r.change.worstFoldDownLossDb) },
                        { "worstFoldDownLossHz", number (r.change.worstFoldDownLossHz, 1) },
                    }) },
        { "spectra", object ({
                         { "bandsPerOctave", r.in.mid.bandsPerOctave },
                         { "centreHz", numbers (r.in.mid.centreHz, 2) },
                         { "inMidDb", numbers (r.in.mid.levelDb, 2) },
                         { "inSideDb", numbers (r.in.side.levelDb, 2) },
                         { "outMidDb", numbers (r.out.mid.levelDb, 2) },
                         { "outSideDb", numbers (r.out.side.levelDb, 2) },
                     }) },
        { "foldDown", object ({
                          { "bandsPerOctave", r.in.foldDown.bandsPerOctave },
                          { "centreHz", numbers (r.in.foldDown.centreHz, 2) },
                          { "inDb", numbers (r.in.foldDown.levelDb, 2) },
                          { "outDb", numbers (r.out.foldDown.levelDb, 2) },
                          { "differenceDb", numbers (r.change.foldDownDifferenceDb, 2) },
                      }) },
        { "correlation", object ({
                             { "windowSeconds", r.in.correlation.windowSeconds },
                             { "hopSeconds", r.in.correlation.hopSeconds },
                             { "in", numbers (r.in.correlation.values, 3) },
                             { "out", numbers (r.out.correlation.values, 3) },
                         }) },
    });
}
} // namespace brovanta::render
