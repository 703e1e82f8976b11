/*
 * Measures the correlation of left and right in overlapping windows. Squares and cross products
 * are summed once per hop, then hopsPerWindow consecutive hops are added up for each window. A
 * mono buffer reads channel 0 as both sides, which gives +1 wherever there is sound.
 */
#include "Correlation.h"

#include <cmath>

namespace brovanta::render
{
CorrelationTrace windowedCorrelation (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    CorrelationTrace trace;
    const auto window = std::max (1, juce::roundToInt (sampleRate * trace.windowSeconds));
    const auto hop = std::max (1, juce::roundToInt (sampleRate * trace.hopSeconds));
    const auto numSamples = audio.getNumSamples();
    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);

    // Sums over hops, so that each window adds two hops' worth instead of recounting samples.
    struct Sums
    {
        double ll = 0.0, rr = 0.0, lr = 0.0;
    };
    // Rounded up so a final partial hop keeps its samples: 48001 samples with a 2400-sample hop
    // give 21 hops.
    std::vector<Sums> hops ((size_t) ((numSamples + hop - 1) / hop));
    for (int i = 0; i < numSamples; ++i)
    {
        auto& sums = hops[(size_t) (i / hop)];
        const double l = left[i], r = right[i];
        sums.ll += l * l;
        sums.rr += r * r;
        sums.lr += l * r;
    }

    // At 48 kHz the window is 4800 samples and the hop 2400, so each window adds two hops.
    const auto hopsPerWindow = std::max (1, window / hop);
    // A threshold on the summed power of one channel over a window. The test below doubles it for
    // the two channels.
    const auto quiet = std::pow (10.0, -80.0 / 10.0) * window; // -80 dBFS mean power
    double total = 0.0;
    int counted = 0;

    // Runs at least once, so a clip shorter than a window still gets one value from its partial
    // hops. The break below stops an empty buffer after its single NaN.
    for (size_t first = 0; first == 0 || first + (size_t) hopsPerWindow <= hops.size(); ++first)
    {
        Sums sums;
        for (size_t h = first; h < std::min (hops.size(), first + (size_t) hopsPerWindow); ++h)
        {
            sums.ll += hops[h].ll;
            sums.rr += hops[h].rr;
            sums.lr += hops[h].lr;
        }

        auto value = std::numeric_limits<float>::quiet_NaN();
        if (sums.ll + sums.rr > 2.0 * quiet)
        {
            // A window that is silent in one channel only has no defined correlation, so it counts
            // as 0.
            value = (sums.ll > 0.0 && sums.rr > 0.0) ? (float) juce::jlimit (-1.0, 1.0, sums.lr / std::sqrt (sums.ll * sums.rr)) : 0.0f;
            total += value;
            ++counted;
            trace.lowest = counted == 1 ? value : std::min (trace.lowest, (double) value);
        }
        trace.values.push_back (value);

        if (hops.empty())
            break;
    }

    if (counted > 0)
        trace.mean = total / counted;
    return trace;
}
} // namespace brovanta::render
