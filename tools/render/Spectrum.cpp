/*
 * Computes power spectra and fractional-octave band levels for the renderer's report. Each signal
 * is cut into half-overlapping Hann windows, transformed, averaged (Welch) and scaled to mean
 * power. The transforms are shared, one per size, through a locked cache that any thread may fill.
 * prepareSpectra only warms that cache. octaveBands then reduces any PowerSpectrum to dB per band.
 */
#include "Spectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <mutex>

namespace brovanta::render
{
int spectrumSize (double sampleRate, int numSamples)
{
    // For 48 kHz, ceil(16000) gives 16384 (about 2.93 Hz per bin). It halves while longer than the
    // signal, but never below 256: 5000 samples give 8192, then 4096.
    auto size = juce::nextPowerOfTwo ((int) std::ceil (sampleRate / 3.0));
    while (size > 256 && size > numSamples)
        size /= 2;
    return size;
}

namespace
{
// One transform per size for the whole program, shared by every thread (a transform keeps no state
// between calls). FFTW's first plan takes longer than a short file's transforms; later ones are
// cheap, but need not be made again either.
const juce::dsp::FFT& transformOfSize (int size)
{
    static std::mutex lock;
    static std::map<int, std::unique_ptr<juce::dsp::FFT>> transforms;

    // A map node never moves, so the returned reference stays valid after the lock is released,
    // even while other sizes are added.
    const std::scoped_lock guard (lock);
    auto& transform = transforms[size];
    if (transform == nullptr)
        transform = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 (size)));
    return *transform;
}

// Hann-windowed, half-overlapping segments of a signal of `numSamples`; a signal shorter than one
// window is one zero-padded segment.
template <typename Visit>
int forEachSegment (int numSamples, int size, Visit&& visit)
{
    int count = 0;
    // The first segment is always visited, so a short or empty signal still yields one. Samples
    // after the last full window are dropped: 10000 samples at size 4096 give starts 0, 2048 and
    // 4096 only.
    for (int start = 0; start == 0 || start + size <= numSamples; start += size / 2)
    {
        visit (start, std::min (size, numSamples - start));
        ++count;
    }
    return count;
}

std::vector<float> hannWindow (int size)
{
    std::vector<float> window ((size_t) size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
    return window;
}

double windowPower (const std::vector<float>& window)
{
    double sum = 0.0;
    for (auto w : window)
        sum += (double) w * w;
    return sum;
}

// Average of the squared magnitudes summed so far, scaled to power, one-sided (inner bins doubled).
void finish (PowerSpectrum& spectrum, int segments, double windowEnergyTimesSize)
{
    // Divides by the segment count and by (sum of w²) × size, which undoes the unnormalised
    // transform and the window's loss. Bins 0 and size / 2 have no negative-frequency mirror, so
    // only the inner bins are doubled.
    const auto scale = 1.0 / ((double) segments * windowEnergyTimesSize);
    const auto last = spectrum.power.size() - 1;
    for (size_t k = 0; k <= last; ++k)
        spectrum.power[k] *= scale * ((k == 0 || k == last) ? 1.0 : 2.0);
}
} // namespace

void prepareSpectra (double sampleRate, int numSamples)
{
    transformOfSize (spectrumSize (sampleRate, numSamples));
}

PowerSpectrum welchSpectrum (const float* signal, int numSamples, double sampleRate)
{
    const auto size = spectrumSize (sampleRate, numSamples);
    const auto window = hannWindow (size);
    const auto& fft = transformOfSize (size);
    // JUCE's frequency-only transform works in place on 2 × size floats.
    std::vector<float> buffer ((size_t) size * 2);

    PowerSpectrum spectrum;
    spectrum.binHz = sampleRate / size;
    spectrum.power.assign ((size_t) size / 2 + 1, 0.0);

    const auto segments = forEachSegment (numSamples, size, [&] (int start, int length)
                                          {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < length; ++i)
            buffer[(size_t) i] = signal[start + i] * window[(size_t) i];

        // Leaves magnitudes in bins 0 … size / 2, which are squared into power below.
        fft.performFrequencyOnlyForwardTransform (buffer.data(), true);
        for (size_t k = 0; k < spectrum.power.size(); ++k)
            spectrum.power[k] += (double) buffer[k] * buffer[k]; });

    finish (spectrum, segments, windowPower (window) * size);
    return spectrum;
}

void midSideSpectra (const juce::AudioBuffer<float>& audio, double sampleRate, PowerSpectrum& mid, PowerSpectrum& side)
{
    const auto numSamples = audio.getNumSamples();
    const auto size = spectrumSize (sampleRate, numSamples);
    const auto window = hannWindow (size);
    const auto* left = audio.getReadPointer (0);
    // A mono buffer reads channel 0 twice, so its side is exactly zero.
    const auto* right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);

    const auto& fft = transformOfSize (size);
    using Complex = juce::dsp::Complex<float>;
    std::vector<Complex> in ((size_t) size), out ((size_t) size);

    for (auto* spectrum : { &mid, &side })
    {
        spectrum->binHz = sampleRate / size;
        spectrum->power.assign ((size_t) size / 2 + 1, 0.0);
    }

    // Mid as the real part and side as the imaginary part of one transform: the two spectra are
    // the even and odd conjugate-symmetric parts of the result. A side (or mid) that is digital
    // silence in a window stays exactly silent.
    const auto segments = forEachSegment (numSamples, size, [&] (int start, int length)
                                          {
        bool anyMid = false, anySide = false;
        std::fill (in.begin(), in.end(), Complex {});
        for (int i = 0; i < length; ++i)
        {
            const auto l = left[start + i], r = right[start + i];
            const auto m = 0.5f * (l + r), s = 0.5f * (l - r);
            anyMid = anyMid || std::fpclassify (m) != FP_ZERO;
            anySide = anySide || std::fpclassify (s) != FP_ZERO;
            in[(size_t) i] = Complex (m * window[(size_t) i], s * window[(size_t) i]);
        }

        // A fully silent window adds nothing, but it is still counted in the average.
        if (! anyMid && ! anySide)
            return;

        fft.perform (in.data(), out.data(), false);

        for (int k = 0; k <= size / 2; ++k)
        {
            const auto z = out[(size_t) k];
            // (size - k) % size maps bin 0 to itself. With Z = FFT(m + i·s), mid is (Z[k] + conj
            // Z[size - k]) / 2 and side is (Z[k] - conj Z[size - k]) / 2i, hence the 0.25 on their
            // squared magnitudes.
            const auto mirror = std::conj (out[(size_t) ((size - k) % size)]);

            if (anyMid)
                mid.power[(size_t) k] += anySide ? 0.25 * (double) std::norm (z + mirror) : (double) std::norm (z);
            if (anySide)
                side.power[(size_t) k] += anyMid ? 0.25 * (double) std::norm (z - mirror) : (double) std::norm (z);
        } });

    const auto energy = windowPower (window) * size;
    finish (mid, segments, energy);
    finish (side, segments, energy);
}

BandLevels octaveBands (const PowerSpectrum& spectrum, int bandsPerOctave)
{
    BandLevels bands;
    bands.bandsPerOctave = bandsPerOctave;

    const auto nyquist = spectrum.binHz * (double) (spectrum.power.size() - 1);
    const auto half = std::pow (2.0, 0.5 / bandsPerOctave);
    // The epsilon keeps band edges that fall exactly on 20 Hz or 20 kHz. With 3 bands per octave,
    // k runs from -16 (24.8 Hz) to 12 (16 kHz).
    const auto lowest = (int) std::ceil (bandsPerOctave * std::log2 (20.0 / 1000.0) - 1e-9);
    const auto highest = (int) std::floor (bandsPerOctave * std::log2 (20000.0 / 1000.0) + 1e-9);

    for (int k = lowest; k <= highest; ++k)
    {
        const auto centre = 1000.0 * std::pow (2.0, (double) k / bandsPerOctave);
        // Centres ascend, so once a band's upper edge passes Nyquist every later one does too.
        if (centre * half > nyquist)
            break;

        // Bins whose centres fall in [centre / half, centre × half]; the tiny epsilon drops a bin
        // that sits exactly on the upper edge.
        const auto first = (size_t) std::ceil (centre / half / spectrum.binHz);
        const auto last = std::min (spectrum.power.size() - 1, (size_t) std::floor (centre * half / spectrum.binHz - 1e-12));
        double power = 0.0;

        if (first <= last)
        {
            for (auto bin = first; bin <= last; ++bin)
                power += spectrum.power[bin];
            power /= (double) (last - first + 1);
        }
        else
        {
            const auto position = centre / spectrum.binHz;
            // Capping below at size - 2 keeps below + 1 a valid bin when the centre lies in the
            // last bin.
            const auto below = std::min (spectrum.power.size() - 2, (size_t) position);
            const auto fraction = position - (double) below;
            power = spectrum.power[below] * (1.0 - fraction) + spectrum.power[below + 1] * fraction;
        }

        bands.centreHz.push_back (centre);
        bands.levelDb.push_back (power > 0.0 ? 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity());
    }

    return bands;
}
} // namespace brovanta::render
