/*
 * Turns one signal into every figure the report and plot show, and sets an input's figures beside
 * its output's. The loudness measurement may run on another thread while levels, correlation,
 * vectorscope points and mid/side spectra are computed on the calling one, both only reading the
 * buffer. compare then subtracts input from output figure by figure and finds the fold-down band
 * that lost the most.
 */
#include "Analysis.h"

#include <cmath>
#include <future>

namespace brovanta::render
{
namespace
{
// Fold-down bands quieter than this below the input's loudest band carry too little of the
// programme for their change to matter.
constexpr double foldDownBandRangeDb = 50.0;

// A band that vanished (or appeared from silence) counts as this change.
constexpr double largestBandChangeDb = 120.0;
} // namespace

SignalAnalysis analyseSignal (const juce::AudioBuffer<float>& audio, double sampleRate, bool parallel)
{
    SignalAnalysis analysis;
    // When parallel is false the deferred task runs inside get() on this thread. The lambda
    // captures the buffer by reference, which holds because get() is reached before the function
    // returns.
    auto loudness = std::async (parallel ? std::launch::async : std::launch::deferred,
                                [&]
                                { return measureLoudness (audio, sampleRate, parallel); });

    analysis.levels = analyse (audio);
    analysis.correlation = windowedCorrelation (audio, sampleRate);
    analysis.scope = vectorscopePoints (audio);

    PowerSpectrum mid, side;
    midSideSpectra (audio, sampleRate, mid, side);
    // The mid spectrum serves twice, as 1/6-octave bands for the plot and as 1/12-octave bands for
    // the fold-down.
    analysis.mid = octaveBands (mid, 6);
    analysis.side = octaveBands (side, 6);
    analysis.foldDown = octaveBands (mid, 12);

    analysis.loudness = loudness.get();
    return analysis;
}

Comparison compare (const SignalAnalysis& input, const SignalAnalysis& output)
{
    const auto difference = [] (double after, double before)
    {
        // Two infinities, such as silence before and after, give 0 instead of NaN. A single
        // infinity passes through as an infinite change.
        return std::isinf (after) && std::isinf (before) ? 0.0 : after - before;
    };

    Comparison change{};
    change.loudnessChangeLu = difference (output.loudness.integratedLufs, input.loudness.integratedLufs);
    change.foldDownChangeLu = difference (output.loudness.foldDownLufs, input.loudness.foldDownLufs);
    change.truePeakChangeDb = difference (output.loudness.truePeakDbtp, input.loudness.truePeakDbtp);
    // NaN stays when no band qualifies, and it lets the first qualifying band win, because !
    // (value >= NaN) is true.
    change.worstFoldDownLossDb = change.worstFoldDownLossHz = std::numeric_limits<double>::quiet_NaN();

    const auto& before = input.foldDown.levelDb;
    const auto& after = output.foldDown.levelDb;
    auto loudest = -std::numeric_limits<double>::infinity();
    for (auto level : before)
        loudest = std::max (loudest, level);

    for (size_t band = 0; band < before.size() && band < after.size(); ++band)
    {
        // Clamped so that a band going from -inf to -40 dB records +120 instead of infinity.
        const auto value = juce::jlimit (-largestBandChangeDb, largestBandChangeDb, difference (after[band], before[band]));
        change.foldDownDifferenceDb.push_back (value);

        // Only bands within 50 dB of the input's loudest count: with the loudest at -10 dB, a band
        // at -65 dB is skipped.
        if (std::isfinite (before[band]) && before[band] >= loudest - foldDownBandRangeDb && ! (value >= change.worstFoldDownLossDb))
        {
            change.worstFoldDownLossDb = value;
            change.worstFoldDownLossHz = input.foldDown.centreHz[band];
        }
    }

    return change;
}
} // namespace brovanta::render
