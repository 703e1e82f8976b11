// The report's figures against known answers: signals whose correlation, side, fold-down and
// loudness follow from theory and from the EBU's own reference measurements.
#include "RenderToolFixture.h"

#include <cmath>

using namespace brovanta::testing;

namespace
{
class ReportTest : public RenderToolTest
{
protected:
    // Renders a two-channel signal given by `sample (channel, index)` in standard mode and returns
    // the JSON report.
    template <typename Sample>
    juce::var report (double rate, double seconds, Sample&& sample, const juce::StringArray& settings = { "--width", "1", "--duo", "off" })
    {
        juce::AudioBuffer<float> audio (2, (int) (rate * seconds));
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, sample (channel, i));
        writeWav (file ("in.wav"), audio, rate);

        auto args = settings;
        args.addArray ({ "-q", "--json", file ("report.json").getFullPathName(), file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() });
        const auto result = runRenderTool (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return readJson (file ("report.json"));
    }

    // Every entry of a list in the report is null (a silent band, in dB).
    static void expectAllSilent (const juce::var& list, const char* what)
    {
        ASSERT_TRUE (list.isArray()) << what;
        ASSERT_GT (list.size(), 50) << what;
        for (int i = 0; i < list.size(); ++i)
            EXPECT_TRUE (list[i].isVoid()) << what << " band " << i << " is " << list[i].toString();
    }

    static void expectAllAudible (const juce::var& list, const char* what)
    {
        ASSERT_TRUE (list.isArray()) << what;
        for (int i = 0; i < list.size(); ++i)
            EXPECT_FALSE (list[i].isVoid()) << what << " band " << i;
    }
};

// Gaussian noise samples, none exactly zero.
std::vector<float> noise (size_t length)
{
    std::mt19937 rng{ 7 };
    std::normal_distribution<float> dist{ 0.0f, 0.15f };
    std::vector<float> values (length);
    for (auto& value : values)
    {
        value = dist (rng);
        if (std::fpclassify (value) == FP_ZERO)
            value = 1e-3f;
    }
    return values;
}
} // namespace

TEST_F (ReportTest, IdenticalChannelsAreMonoCompatibleThroughout)
{
    const auto mono = noise (96000);
    const auto json = report (48000.0, 2.0, [&] (int, int i)
                              { return mono[(size_t) i]; });

    for (auto* side : { "in", "out" })
    {
        SCOPED_TRACE (side);
        EXPECT_NEAR (figure (json, (juce::String (side) + ".meanCorrelation").toRawUTF8()), 1.0, 1e-6);
        EXPECT_NEAR (figure (json, (juce::String (side) + ".lowestCorrelation").toRawUTF8()), 1.0, 1e-6);
    }

    // No side at all, before or after: the widener has nothing to widen.
    expectAllSilent (json["spectra"]["inSideDb"], "input side");
    expectAllSilent (json["spectra"]["outSideDb"], "output side");
    expectAllAudible (json["spectra"]["outMidDb"], "output mid");

    // Summed to mono nothing changes: loudness, fold-down and every fold-down band stay put.
    EXPECT_NEAR (figure (json, "change.foldDownLu"), 0.0, 0.01);
    EXPECT_NEAR (figure (json, "change.loudnessLu"), 0.0, 0.01);
    EXPECT_NEAR (figure (json, "change.worstFoldDownLossDb"), 0.0, 0.05);
}

TEST_F (ReportTest, PureSideFoldsDownToSilence)
{
    const auto mono = noise (96000);
    const auto json = report (48000.0, 2.0, [&] (int channel, int i)
                              { return channel == 0 ? mono[(size_t) i] : -mono[(size_t) i]; });

    for (auto* side : { "in", "out" })
    {
        SCOPED_TRACE (side);
        EXPECT_NEAR (figure (json, (juce::String (side) + ".meanCorrelation").toRawUTF8()), -1.0, 1e-6);
        EXPECT_NEAR (figure (json, (juce::String (side) + ".lowestCorrelation").toRawUTF8()), -1.0, 1e-6);
        // Silence has no loudness: the report says null rather than a number.
        EXPECT_TRUE (std::isnan (figure (json, (juce::String (side) + ".foldDownLufs").toRawUTF8())));
        EXPECT_FALSE (std::isnan (figure (json, (juce::String (side) + ".integratedLufs").toRawUTF8())));
    }

    expectAllSilent (json["foldDown"]["inDb"], "input fold-down");
    expectAllSilent (json["foldDown"]["outDb"], "output fold-down");
    expectAllSilent (json["spectra"]["inMidDb"], "input mid");
    EXPECT_TRUE (std::isnan (figure (json, "change.worstFoldDownLossDb"))) << "no band of the input to lose";
}

TEST_F (ReportTest, SineAtMinus20DbfsMeasuresMinus20Lufs)
{
    // EBU Tech 3341, case 1 (the reference libebur128 is tested against): a 1 kHz sine at
    // -23 dBFS in both channels reads -23.0 LUFS. At -20 dBFS and 997 Hz (K-weighting differs by
    // less than 0.01 dB) it reads -20.0 LUFS, steady (no loudness range), its true peak is its
    // amplitude, and its fold-down (the same sine on both speakers) is just as loud.
    const auto amplitude = std::pow (10.0, -20.0 / 20.0);
    const auto json = report (48000.0, 6.0, [&] (int, int i)
                              { return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / 48000.0)); });

    for (auto* side : { "in", "out" })
    {
        SCOPED_TRACE (side);
        const juce::String prefix (side);
        EXPECT_NEAR (figure (json, (prefix + ".integratedLufs").toRawUTF8()), -20.0, 0.1);
        EXPECT_NEAR (figure (json, (prefix + ".foldDownLufs").toRawUTF8()), -20.0, 0.1);
        EXPECT_NEAR (figure (json, (prefix + ".loudnessRangeLu").toRawUTF8()), 0.0, 0.1);
        EXPECT_NEAR (figure (json, (prefix + ".truePeakDbtp").toRawUTF8()), -20.0, 0.2);
    }
    EXPECT_NEAR (figure (json, "change.loudnessLu"), 0.0, 0.01);
}
