#include "TruePeak.h"
#include "LoudnessMeter.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace brovanta::render
{
namespace
{
// The stretch of signal the oversampling is run on (or skipped) at a time.
constexpr int stretchFrames = 1024;

// What the meter's oversampling can make of a signal, read off the library itself rather than
// assumed. Every oversampled output y is a weighted sum of the last `weights.size()` input samples,
// one weight per sample age, with a different set of weights for each output phase:
//  - `weights[k]` is the largest weight (over the phases) given to the sample k frames old: the
//    outputs of a unit impulse followed by silence, one frame per call;
//  - `gain` is the largest sum of a phase's weights (at least 1): the outputs of a steady 1.
// Then for any reference value r, |y| <= gain * |r| + sum over k of weights[k] * |x[k] - r|, which
// is close to |r| for audio that changes little within the interpolator's reach (most music near
// its peaks) and never below the true output.
struct Interpolator
{
    std::vector<float> weights; // empty: the meter is not one this bound holds for
    float gain = 0.0f;
    int centre = 0; // the reference's age: the weighted median of the ages
};

Interpolator measureInterpolator (double sampleRate)
{
    constexpr int longestExpected = 256;
    const float one = 1.0f, zero = 0.0f;
    const auto lastOutput = [] (ebur128_state* meter)
    {
        double peak = 0.0;
        ebur128_prev_true_peak (meter, 0, &peak);
        return peak;
    };

    Interpolator interpolator;
    auto impulse = makeLoudnessMeter (1, sampleRate, EBUR128_MODE_TRUE_PEAK);
    std::vector<double> weights;
    for (int age = 0; age < longestExpected; ++age)
    {
        ebur128_add_frames_float (impulse.get(), age == 0 ? &one : &zero, 1);
        weights.push_back (lastOutput (impulse.get()));
    }
    while (! weights.empty() && ! (weights.back() > 0.0))
        weights.pop_back();
    if (weights.empty() || weights.size() >= longestExpected / 2)
        return {}; // a meter unlike the one measured here

    auto steady = makeLoudnessMeter (1, sampleRate, EBUR128_MODE_TRUE_PEAK);
    double gain = 0.0;
    for (size_t frame = 0; frame < 2 * weights.size(); ++frame)
    {
        ebur128_add_frames_float (steady.get(), &one, 1);
        if (frame >= weights.size())
            gain = std::max (gain, lastOutput (steady.get()));
    }

    // The library reports its weights and outputs as floats, and the bound is summed in floats: a
    // margin far above those roundings keeps it an upper bound.
    constexpr double margin = 1.0 + 1e-4;
    for (auto weight : weights)
        interpolator.weights.push_back ((float) (weight * margin));
    interpolator.gain = (float) (gain * margin);
    // The reference that keeps the sum smallest for slowly changing audio sits where half the
    // weight is older and half newer. (The newest sample's weight reads 1: the meter reports the
    // larger of its outputs and the sample itself, so that weight is only known not to exceed 1.)
    const auto total = std::accumulate (weights.begin(), weights.end(), 0.0);
    for (double older = 0.0; older + weights[(size_t) interpolator.centre] < 0.5 * total; ++interpolator.centre)
        older += weights[(size_t) interpolator.centre];
    return interpolator;
}

// Reductions kept in eight running lanes, which the compiler turns into vector code (a single
// running value would have to be compared one sample at a time).
constexpr int lanes = 8;

bool allFinite (const float* samples, int count)
{
    float lane[lanes] = {};
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        for (int j = 0; j < lanes; ++j)
            lane[j] += samples[i + j] * 0.0f; // stays 0 unless a sample is a NaN or an infinity
    auto sum = 0.0f;
    for (int j = 0; j < lanes; ++j)
        sum += lane[j];
    for (; i < count; ++i)
        sum += samples[i] * 0.0f;
    return std::isfinite (sum);
}

// The largest absolute value (of finite values).
float largestMagnitude (const float* values, int count)
{
    float lane[lanes] = {};
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        for (int j = 0; j < lanes; ++j)
            lane[j] = std::max (lane[j], std::abs (values[i + j]));
    auto largest = 0.0f;
    for (int j = 0; j < lanes; ++j)
        largest = std::max (largest, lane[j]);
    for (; i < count; ++i)
        largest = std::max (largest, std::abs (values[i]));
    return largest;
}

// The highest any oversampled output of each stretch can be, for a finite signal. `padded` is the
// channel after `history` frames of silence, the history a meter that sees the whole signal starts
// from.
std::vector<double> stretchBounds (const Interpolator& interpolator, const std::vector<float>& padded, int numSamples)
{
    const auto history = (int) interpolator.weights.size() - 1;
    const auto stretches = (numSamples + stretchFrames - 1) / stretchFrames;
    std::vector<double> bounds ((size_t) stretches);
    std::vector<float> bound ((size_t) stretchFrames);

    for (int s = 0; s < stretches; ++s)
    {
        const auto start = s * stretchFrames;
        const auto count = std::min (stretchFrames, numSamples - start);
        // newest[i] is the sample of frame start + i, and newest[i - k] the one k frames older.
        const auto* newest = padded.data() + history + start;
        const auto* reference = newest - interpolator.centre;

        for (int i = 0; i < count; ++i)
            bound[(size_t) i] = interpolator.gain * std::abs (reference[i]);
        for (size_t k = 0; k < interpolator.weights.size(); ++k)
        {
            const auto weight = interpolator.weights[k];
            const auto* older = newest - k;
            for (int i = 0; i < count; ++i)
                bound[(size_t) i] += weight * std::abs (older[i] - reference[i]);
        }
        bounds[(size_t) s] = largestMagnitude (bound.data(), count);
    }
    return bounds;
}
} // namespace

double truePeakOfWholeSignal (const float* channel, int numSamples, double sampleRate)
{
    auto meter = makeLoudnessMeter (1, sampleRate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float (meter.get(), channel, (size_t) numSamples);
    double peak = 0.0;
    return ebur128_true_peak (meter.get(), 0, &peak) == EBUR128_SUCCESS ? peak : 0.0;
}

double truePeak (const float* channel, int numSamples, double sampleRate)
{
    // A NaN or an infinity defeats the bound below; such a signal is measured whole.
    const auto interpolator = measureInterpolator (sampleRate);
    if (interpolator.weights.empty() || ! allFinite (channel, numSamples))
        return truePeakOfWholeSignal (channel, numSamples, sampleRate);

    const auto history = (int) interpolator.weights.size() - 1;
    std::vector<float> padded ((size_t) (history + numSamples), 0.0f);
    std::copy (channel, channel + numSamples, padded.begin() + history);
    const auto bounds = stretchBounds (interpolator, padded, numSamples);

    // The meter reports the larger of the sample peak and the oversampled peak, so the sample peak
    // is where the search starts; the stretches that could beat what was found follow, most
    // promising first, until none can.
    double found = largestMagnitude (channel, numSamples);
    std::vector<int> order (bounds.size());
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(), [&] (int a, int b)
               { return bounds[(size_t) a] > bounds[(size_t) b]; });

    // One meter for every stretch: its interpolator's memory is refilled with the stretch's own
    // history first, so that each output is the one a meter that sees the whole signal computes.
    auto meter = makeLoudnessMeter (1, sampleRate, EBUR128_MODE_TRUE_PEAK);
    for (auto s : order)
    {
        if (bounds[(size_t) s] <= found)
            break;

        const auto start = s * stretchFrames;
        ebur128_add_frames_float (meter.get(), padded.data() + start, (size_t) history);
        ebur128_add_frames_float (meter.get(), channel + start, (size_t) std::min (stretchFrames, numSamples - start));

        double peak = 0.0;
        ebur128_prev_true_peak (meter.get(), 0, &peak);
        found = std::max (found, peak);
    }
    return found;
}
} // namespace brovanta::render
