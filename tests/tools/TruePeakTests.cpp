// The report's true peak runs libebur128's oversampling only on the stretches loud enough to hold
// the peak. Whatever it skips, its answer must be the library's own answer for the whole signal, to
// the bit: the straightforward whole-signal measurement is the reference here.
#include "TruePeak.h"

#include "Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using brovanta::testing::Random;

namespace
{
constexpr double twoPi = 6.283185307179586;

struct Signal
{
    std::string name;
    int length;
    std::function<float (int, Random&)> sample;
};

// A sine at a quarter of the sample rate, sampled 45 degrees off its crests: every sample is at
// 0.707 of the amplitude, and the peaks between them are 3 dB higher.
float quarterRateSine (int i, double amplitude)
{
    return (float) (amplitude * std::sin (twoPi * 0.25 * i + twoPi / 8.0));
}

// Full-scale alternation (the highest frequency there is) whose phase flips at `flip`: the
// interpolator overshoots the samples most there, by far more than on any musical signal.
float flippedAlternation (int i, int flip, double amplitude)
{
    const auto sign = ((i % 2 == 0) == (i < flip)) ? 1.0 : -1.0;
    return (float) (sign * amplitude);
}

// Mostly music-like material (low tones, slow envelopes) with the stretches that matter placed
// where the skipping could go wrong: at the very start, across stretch boundaries (1024 frames),
// in the short last stretch, and among noise whose bound is loose.
std::vector<Signal> signals()
{
    return {
        { "chords and decays", 96000, [] (int i, Random& r)
          {
              const auto t = i / 48000.0;
              const auto envelope = std::exp (-3.0 * std::fmod (t, 0.5));
              return (float) (0.3 * envelope * (std::sin (twoPi * 110.0 * t) + 0.5 * std::sin (twoPi * 277.0 * t))
                              + 0.01 * r.uniform());
          } },
        { "inter-sample over in one stretch of silence", 20000, [] (int i, Random&)
          { return i >= 9000 && i < 9040 ? quarterRateSine (i, 0.9) : 0.0f; } },
        { "inter-sample over straddling a stretch boundary", 8192, [] (int i, Random& r)
          { return i >= 2040 && i < 2056 ? quarterRateSine (i, 0.8) : (float) (0.5 * r.uniform()); } },
        { "over in the first samples", 5000, [] (int i, Random&)
          { return i < 6 ? quarterRateSine (i, 0.7) : 0.2f * (float) std::sin (0.01 * i); } },
        { "over in the short last stretch", 3000, [] (int i, Random&)
          { return i >= 2994 ? quarterRateSine (i, 0.6) : 0.55f * (float) std::sin (0.002 * i); } },
        { "quiet overshoot beside a louder steady tone", 12000, [] (int i, Random&)
          {
              if (i >= 8000 && i < 8032)
                  return flippedAlternation (i, 8016, 0.5);
              return i < 4096 ? (float) (0.8 * std::sin (twoPi * 50.0 * i / 48000.0)) : 0.0f;
          } },
        { "white noise", 30000, [] (int, Random& r)
          { return (float) (0.5 * r.uniform()); } },
        { "alternating full scale", 4096, [] (int i, Random&)
          { return i % 2 == 0 ? 1.0f : -1.0f; } },
        { "shorter than the interpolator's memory", 5, [] (int i, Random&)
          { return quarterRateSine (i, 0.5); } },
        { "empty", 0, [] (int, Random&)
          { return 0.0f; } },
        { "silence", 4000, [] (int, Random&)
          { return 0.0f; } },
        { "NaN among quiet samples", 6000, [] (int i, Random& r)
          { return i == 4100 ? std::numeric_limits<float>::quiet_NaN() : (float) (0.1 * r.uniform()); } },
        { "infinity", 6000, [] (int i, Random& r)
          { return i == 1500 ? std::numeric_limits<float>::infinity() : (float) (0.1 * r.uniform()); } },
    };
}

// Overshoots whose highest output falls in the first frames of a stretch (at frame 2048), so that it
// is computed from samples of the stretch before.
std::vector<Signal> overshootsAtAStretchStart()
{
    std::vector<Signal> cases;
    for (int offset = -12; offset <= 2; ++offset)
        cases.push_back ({ "overshoot flipping at " + std::to_string (2048 + offset), 4096, [offset] (int i, Random&)
                           {
                               const auto flip = 2048 + offset;
                               return std::abs (i - flip) < 24 ? flippedAlternation (i, flip, 0.5) : 0.0f;
                           } });
    return cases;
}
} // namespace

TEST (TruePeak, EqualsTheLibrarysWholeSignalMeasurementToTheBit)
{
    // 44.1 and 48 kHz oversample four times, 96 kHz twice, 192 kHz not at all.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto cases = signals();
        for (auto& overshoot : overshootsAtAStretchStart())
            cases.push_back (std::move (overshoot));

        for (const auto& signal : cases)
        {
            SCOPED_TRACE (signal.name + " at " + std::to_string ((int) rate) + " Hz");
            Random random (11);
            std::vector<float> samples ((size_t) signal.length);
            for (int i = 0; i < signal.length; ++i)
                samples[(size_t) i] = signal.sample (i, random);

            const auto reference = brovanta::render::truePeakOfWholeSignal (samples.data(), signal.length, rate);
            const auto measured = brovanta::render::truePeak (samples.data(), signal.length, rate);
            EXPECT_EQ (measured, reference);
        }
    }
}

TEST (TruePeak, FindsThePeakBetweenTheSamples)
{
    // The known answer the whole point rests on: 0.9 * 0.707 in every sample, close to 0.9 between.
    std::vector<float> samples (20000, 0.0f);
    for (int i = 9000; i < 9400; ++i)
        samples[(size_t) i] = quarterRateSine (i, 0.9);

    const auto measured = brovanta::render::truePeak (samples.data(), (int) samples.size(), 48000.0);
    EXPECT_GT (measured, 0.85);
    EXPECT_LT (measured, 0.95);
}
