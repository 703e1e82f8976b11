#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace brovanta
{
// Level and width figures of a mono or stereo signal, as the renderer reports them.
struct StereoFigures
{
    double peakDb;      // highest absolute sample, dBFS
    double midDb;       // RMS of (L + R) / 2, dBFS
    double sideDb;      // RMS of (L - R) / 2, dBFS (-inf for mono)
    double correlation; // +1 mono-compatible ... -1 out of phase (1 for mono or silence)
};

inline double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

inline StereoFigures analyse (const juce::AudioBuffer<float>& audio)
{
    const auto n = audio.getNumSamples();
    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);

    double peak = 0.0, mid = 0.0, side = 0.0, ll = 0.0, rr = 0.0, lr = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
        mid += 0.25 * (l + r) * (l + r);
        side += 0.25 * (l - r) * (l - r);
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }

    const auto count = std::max (1, n);
    const auto correlation = (ll > 0.0 && rr > 0.0) ? lr / std::sqrt (ll * rr) : 1.0;
    return { toDb (peak), toDb (std::sqrt (mid / count)), toDb (std::sqrt (side / count)), correlation };
}
} // namespace brovanta
