// DUO mode adds to each channel a copy of itself, band-limited above the colour's corner and
// delayed by 25 ms on the left and 30 ms on the right. At width 0.5 the copy has the dry level, so
// dry plus copy is a comb: silence wherever the delay turns the copy upside down, at odd multiples
// of half the inverse delay. The renderer's own (unsmoothed, Welch-averaged) spectrum of a white
// noise render must show those notches where the theory puts them, and none below the corner.
#include "RenderToolFixture.h"
#include "Spectrum.h"

#include <cmath>

using namespace brovanta::testing;

namespace
{
class CombTest : public RenderToolTest
{
};

// The spectrum's level in dB at the bin nearest to `hz`.
double levelAt (const brovanta::render::PowerSpectrum& spectrum, double hz)
{
    return 10.0 * std::log10 (spectrum.power[(size_t) std::lround (hz / spectrum.binHz)]);
}

// The frequency of the lowest bin within `range` Hz of `hz`.
double deepestNear (const brovanta::render::PowerSpectrum& spectrum, double hz, double range)
{
    const auto first = (size_t) std::ceil ((hz - range) / spectrum.binHz);
    const auto last = (size_t) std::floor ((hz + range) / spectrum.binHz);
    auto deepest = first;
    for (auto bin = first; bin <= last; ++bin)
        if (spectrum.power[bin] < spectrum.power[deepest])
            deepest = bin;
    return (double) deepest * spectrum.binHz;
}
} // namespace

TEST_F (CombTest, DuoAtHalfWidthCombsEachChannelAtItsDelay)
{
    constexpr double rate = 48000.0;
    const auto noise = correlatedNoise (2, (int) (rate * 8.0), 11); // white, one part shared by both channels
    writeWav (file ("noise.wav"), noise, rate);

    const auto result = runRenderTool ({ "-q", "--duo", "on", "--width", "0.5", "--color", "1", file ("noise.wav").getFullPathName(), file ("duo.wav").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto rendered = readWav (file ("duo.wav"));
    ASSERT_EQ (rendered.getNumChannels(), 2);

    // The delays are whole samples: the copy read back was written trunc(rate * seconds) + 1
    // samples earlier. Colour 1 puts the copy's corner at 200 Hz.
    const struct
    {
        const char* channel;
        int index;
        double delaySamples;
    } channels[] = { { "left", 0, std::floor (rate * 0.025) + 1.0 }, { "right", 1, std::floor (rate * 0.030) + 1.0 } };

    for (const auto& c : channels)
    {
        SCOPED_TRACE (c.channel);
        const auto spectrum = brovanta::render::welchSpectrum (rendered.getReadPointer (c.index), rendered.getNumSamples(), rate);
        const auto spacing = rate / c.delaySamples; // one comb period, about 40 Hz (left) or 33 Hz (right)

        // Notches at odd multiples of half the period: each is the deepest point within a quarter
        // period, within about two bins of the theory (in this range the phase of the copy's
        // filters moves a notch by a few hertz at most), and far below the peak half a period away.
        for (const double near : { 1000.0, 1500.0, 2000.0, 3000.0 })
        {
            const auto notch = (std::floor (near / spacing) + 0.5) * spacing;
            SCOPED_TRACE ("notch predicted at " + juce::String (notch, 2) + " Hz");
            EXPECT_NEAR (deepestNear (spectrum, notch, spacing / 4.0), notch, 1.5 * spectrum.binHz + 1.0);
            EXPECT_GT (levelAt (spectrum, notch + spacing / 2.0) - levelAt (spectrum, notch), 10.0);
        }

        // Below the corner the copy is filtered away, and the predicted notches are not there.
        for (const double near : { 40.0, 80.0 })
        {
            const auto notch = (std::floor (near / spacing) + 0.5) * spacing;
            SCOPED_TRACE ("no notch at " + juce::String (notch, 2) + " Hz");
            EXPECT_LT (std::abs (levelAt (spectrum, notch + spacing / 2.0) - levelAt (spectrum, notch)), 4.0);
        }
    }
}
