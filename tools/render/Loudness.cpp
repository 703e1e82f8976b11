/*
 * Measures EBU R128 figures for a buffer. A two-channel meter gives integrated loudness and range,
 * and a one-channel dual-mono meter gives the loudness of the (L+R)/2 fold-down. Each channel's
 * true peak comes from truePeak, which may run on its own thread while the meters are fed. A mono
 * buffer supplies the same pointer as both left and right, so it is metered as the same signal on
 * both channels.
 */
#include "Loudness.h"
#include "LoudnessMeter.h"
#include "TruePeak.h"

#include <cmath>
#include <future>
#include <vector>

namespace brovanta::render
{
namespace
{
// Integrated loudness, or -infinity for silence.
double integrated (ebur128_state* meter)
{
    double value = 0.0;
    // A failed query, or a non-finite value such as the one a silent signal yields, is reported as
    // -infinity.
    if (ebur128_loudness_global (meter, &value) != EBUR128_SUCCESS || ! std::isfinite (value))
        return -std::numeric_limits<double>::infinity();
    return value;
}
} // namespace

LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate, bool parallel)
{
    const auto* left = audio.getReadPointer (0);
    // For a mono buffer, right points at the same samples as left.
    const auto* right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    const auto numSamples = audio.getNumSamples();

    // Each channel's true peak is measured on its own, and with `parallel` on a thread of its own.
    const auto policy = parallel ? std::launch::async : std::launch::deferred;
    auto leftPeak = std::async (policy, [=]
                                { return truePeak (left, numSamples, sampleRate); });
    auto rightPeak = std::async (policy, [=]
                                 { return right == left ? 0.0 : truePeak (right, numSamples, sampleRate); });

    auto stereo = makeLoudnessMeter (2, sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    auto foldDown = makeLoudnessMeter (1, sampleRate, EBUR128_MODE_I);
    ebur128_set_channel (foldDown.get(), 0, EBUR128_DUAL_MONO);

    // Frames go to the meters in chunks so the scratch buffers keep a fixed size. For example,
    // 10000 samples are fed as 4096, 4096 and 1808.
    constexpr int chunk = 4096;
    std::vector<float> interleaved (2 * chunk), mono (chunk);

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            const auto l = left[start + i], r = right[start + i];
            interleaved[(size_t) (2 * i)] = l;
            interleaved[(size_t) (2 * i + 1)] = r;
            mono[(size_t) i] = 0.5f * (l + r);
        }
        ebur128_add_frames_float (stereo.get(), interleaved.data(), (size_t) n);
        ebur128_add_frames_float (foldDown.get(), mono.data(), (size_t) n);
    }

    LoudnessFigures figures{};
    figures.integratedLufs = integrated (stereo.get());
    figures.foldDownLufs = integrated (foldDown.get());

    double value = 0.0;
    // A failed range query reports 0 LU, not -infinity.
    figures.rangeLu = ebur128_loudness_range (stereo.get(), &value) == EBUR128_SUCCESS ? value : 0.0;

    const auto peak = std::max (leftPeak.get(), rightPeak.get());
    // The linear peak becomes dBTP. For example, 0.5 gives about -6.02, and a peak of zero gives
    // -infinity.
    figures.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
    return figures;
}
} // namespace brovanta::render
