#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace brovanta::render
{
// Mean power per frequency bin (Welch: Hann windows, half overlapping, averaged), one-sided and
// scaled so that the bins add up to the signal's mean power.
struct PowerSpectrum
{
    double binHz = 0.0;
    std::vector<double> power; // bins 0 ... fftSize / 2
};

// The transform length used for a signal: about 3 Hz resolution, less for short signals.
int spectrumSize (double sampleRate, int numSamples);

// Plans the transform for signals of this rate and length ahead of their spectra (on a thread of
// its own, while something else is waited for).
void prepareSpectra (double sampleRate, int numSamples);

// Welch spectrum of one signal.
PowerSpectrum welchSpectrum (const float* signal, int numSamples, double sampleRate);

// Welch spectra of the mid (L + R) / 2 and side (L - R) / 2 of a stereo buffer (a mono buffer is
// its own mid and has no side), both from one complex transform per window.
void midSideSpectra (const juce::AudioBuffer<float>& audio, double sampleRate, PowerSpectrum& mid, PowerSpectrum& side);

// Levels in fractional-octave bands centred on 1 kHz * 2^(k / bandsPerOctave), from 20 Hz to
// 20 kHz (bands above the Nyquist frequency are left out). Each band's level is the mean power of
// the bins inside it (the nearest bins' interpolation where the band is narrower than a bin), in
// dB; a silent band is -infinity.
struct BandLevels
{
    int bandsPerOctave = 0;
    std::vector<double> centreHz, levelDb;
};

BandLevels octaveBands (const PowerSpectrum& spectrum, int bandsPerOctave);
} // namespace brovanta::render
