/*
 * Synthesises a stereo test clip one sample at a time and returns it. The clip has four equal
 * chord sections of three panned voices, each voice with a slightly sharp octave partial. Under
 * them sit a bass note struck every half second and noise hits placed between the bass hits. Short
 * fades at both ends finish it. The noise generator has a fixed seed, so the same arguments always
 * give the same samples.
 */
#include "DemoClip.h"

#include <cmath>

namespace brovanta::render
{
juce::AudioBuffer<float> makeDemoClip (double seconds, double rate)
{
    // The length is truncated to whole samples, so 8 s at 48000 Hz gives 384000 samples and the
    // last sample's time stays below `seconds`.
    const auto length = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();

    const double chords[4][3] = { { 220.0, 277.18, 329.63 }, { 196.0, 246.94, 293.66 }, { 174.61, 220.0, 261.63 }, { 196.0, 246.94, 311.13 } };
    const double bass[4] = { 55.0, 49.0, 43.65, 49.0 };
    const auto chordLength = seconds / 4.0;
    juce::Random noise (2026);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        // The clamp keeps the section index inside the four-entry tables even if the division
        // rounds up to 4 at the very end of the clip.
        const auto chord = std::min (3, (int) (t / chordLength));
        const auto inChord = t - chord * chordLength;
        // Each section's envelope rises linearly to 1 over its first eighth of a second and then
        // decays. For example, 0.5 s into a chord it is min(1, 4) * exp(-0.3), about 0.74.
        const auto envelope = std::min (1.0, inChord * 8.0) * std::exp (-inChord * 0.6);

        double left = 0.0, right = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            // Each voice slightly detuned and panned: a modest natural width to start from.
            const auto pan = (v - 1) * 0.35;
            const auto f = chords[chord][v];
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * f * t) + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * f * 1.002 * t);
            left += tone * (1.0 - pan) * 0.12 * envelope;
            right += tone * (1.0 + pan) * 0.12 * envelope;
        }

        const auto beat = std::fmod (t, 0.5);
        const auto bassEnvelope = std::exp (-beat * 5.0);
        const auto bassTone = std::sin (juce::MathConstants<double>::twoPi * bass[chord] * t) * 0.35 * bassEnvelope;

        // The quarter-second offset puts each noise hit halfway between two bass hits. With
        // exp(-60 * hat), a hit falls to about 5% within 50 ms.
        const auto hat = std::fmod (t + 0.25, 0.5);
        const auto hatTone = (noise.nextDouble() * 2.0 - 1.0) * 0.05 * std::exp (-hat * 60.0);

        audio.setSample (0, i, (float) (left + bassTone + hatTone * 0.8));
        audio.setSample (1, i, (float) (right + bassTone + hatTone * 1.2));
    }

    // Short fades so that the clip starts and ends cleanly.
    const auto fade = std::min (length / 4, (int) (0.01 * rate));
    audio.applyGainRamp (0, fade, 0.0f, 1.0f);
    audio.applyGainRamp (length - fade, fade, 1.0f, 0.0f);
    return audio;
}
} // namespace brovanta::render
