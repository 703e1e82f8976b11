// The widening engine on its own: CDSP checked against filter theory, known answers and the
// literal reference engine in EngineOracle.h. Plain C++ (no JUCE), also run against the
// plain-array build of the engine.
#include "BitExact.h"
#include "EngineComparison.h"
#include "EngineOracle.h"
#include "Random.h"
#include "Stereo.h"

#include "engine/CDSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using namespace brovanta::testing;

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr double infinity = std::numeric_limits<double>::infinity();
const double quietNaN = std::numeric_limits<double>::quiet_NaN();

// NaN payloads are not part of the engine's contract; every other value must match to the bit.
bool sameValueOrBothNaN (double a, double b) { return std::isnan (a) ? std::isnan (b) : sameBits (a, b); }

double sine (double amplitude, double hz, double rate, size_t index)
{
    return amplitude * std::sin (twoPi * hz * static_cast<double> (index) / rate);
}

//==================================================================================================
// Driving the engines the way the processor does: design once, then every sample in order.

// The block's filter design, under each engine's own name for it.
void designBlock (CDSP& engine, bool duo, int colour, double rate)
{
    // CDSP names the block's filter design designBlock; this overload and the next one let the
    // runBlock template call either engine by one name.
    engine.designBlock (duo, colour, rate);
}

void designBlock (oracle::OracleEngine& engine, bool duo, int colour, double rate)
{
    // The reference engine calls the same step design and takes the same arguments in the same
    // order.
    engine.design (duo, colour, rate);
}

// One block through the per-sample routines of the shipped engine or of the reference, with the
// width given for every sample.
template <typename Engine>
Stereo runBlock (Engine& engine, bool duo, int colour, double rate, const Stereo& input, const std::vector<double>& widths)
{
    // The output starts as silence of the input's length, and the design runs once before any
    // sample, so every sample of the block uses the same coefficients.
    auto output = silence (input.size());
    designBlock (engine, duo, colour, rate);

    for (size_t i = 0; i < input.size(); ++i)
    {
        // The two routines take their last two arguments in opposite orders: DoProcess takes rate
        // then width, while wide2 takes width then rate.
        if (duo)
            engine.DoProcess (input.left[i], input.right[i], &output.left[i], &output.right[i], rate, widths[i]);
        else
            engine.wide2 (input.left[i], input.right[i], &output.left[i], &output.right[i], widths[i], rate);
    }

    return output;
}

// A convenience overload for a constant width: it expands the width into a vector as long as the
// input.
template <typename Engine>
Stereo runBlock (Engine& engine, bool duo, int colour, double rate, const Stereo& input, double width)
{
    // The other overload reads widths[i] for every input sample, so the vector it receives must be
    // at least as long as the input.
    return runBlock (engine, duo, colour, rate, input, std::vector<double> (input.size(), width));
}

// Each engine is prepared at the given rate before use; the block-level tests below all start from
// an engine made this way.
std::unique_ptr<CDSP> preparedEngine (double rate)
{
    auto engine = std::make_unique<CDSP>();
    engine->prepare (rate);
    return engine;
}

// The reference counterpart of preparedEngine, prepared at the same rate, so the two engines start
// from comparable state.
std::unique_ptr<oracle::OracleEngine> preparedOracle (double rate)
{
    auto engine = std::make_unique<oracle::OracleEngine>();
    engine->prepare (rate);
    return engine;
}

// Index of the first sample where the two signals differ (NaN matches NaN), or -1.
long firstDifference (const Stereo& a, const Stereo& b)
{
    // A length mismatch is reported as a difference at sample 0, so -1 means the lengths match and
    // every sample agrees.
    if (a.size() != b.size())
        return 0;

    // Each index checks the left channel first and then the right; a NaN matches any other NaN,
    // whatever its payload or sign.
    for (size_t i = 0; i < a.size(); ++i)
        if (! sameValueOrBothNaN (a.left[i], b.left[i]) || ! sameValueOrBothNaN (a.right[i], b.right[i]))
            return static_cast<long> (i);

    return -1;
}

// Checks the four filter memories of every section, the delay lines up to delayLineLength and the
// follower; coefficients are not checked.
bool engineStateIsFinite (const CDSP& engine)
{
    for (const double* array : { engine.x1, engine.x2, engine.y1, engine.y2 })
        for (int k = 0; k < CDSP::numSections; ++k)
            if (! std::isfinite (array[k]))
                return false;

    for (size_t i = 0; i < static_cast<size_t> (engine.delayLineLength); ++i)
        if (! std::isfinite (engine.delayLineL[i]) || ! std::isfinite (engine.delayLineR[i]))
            return false;

    return std::isfinite (engine.matchFollower);
}

//==================================================================================================
// Filter theory

// Q of the sections: 0.7071068 as a single-precision constant.
const double butterworthQ = static_cast<double> (0.7071068f);

// Coefficients are normalised so that a0 is 1; a1 and a2 are the feedback terms.
struct Coefficients
{
    double b0, b1, b2, a1, a2;
};

// The audio-EQ cookbook second-order low-pass or high-pass, normalised by a0.
Coefficients cookbookDesign (bool highPass, double omega, double rate)
{
    // omega is in rad/s, so w0 is in radians per sample; for example, 150 Hz at 48000 gives omega
    // ≈ 942.48 and w0 ≈ 0.019635.
    const double w0 = omega / rate;
    const double cosine = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * butterworthQ);
    const double a0 = 1.0 + alpha;

    // The high-pass numerator is (1 + cos)/2, -(1 + cos), (1 + cos)/2, and both branches share the
    // same a1 and a2; every term is divided by a0.
    if (highPass)
        return { (1.0 + cosine) / 2.0 / a0, -(1.0 + cosine) / a0, (1.0 + cosine) / 2.0 / a0, -2.0 * cosine / a0, (1.0 - alpha) / a0 };

    return { (1.0 - cosine) / 2.0 / a0, (1.0 - cosine) / a0, (1.0 - cosine) / 2.0 / a0, -2.0 * cosine / a0, (1.0 - alpha) / a0 };
}

// Reads section k's five coefficients from the engine's parallel arrays.
Coefficients coefficientsOf (const CDSP& engine, int k) { return { engine.b0[k], engine.b1[k], engine.b2[k], engine.a1[k], engine.a2[k] }; }

void expectCoefficientsNear (const Coefficients& actual, const Coefficients& expected, const std::string& context)
{
    // The tolerance is relative to the expected value, so an expected coefficient of exactly zero
    // has to match exactly.
    const std::pair<double, double> pairs[] = {
        { actual.b0, expected.b0 }, { actual.b1, expected.b1 }, { actual.b2, expected.b2 }, { actual.a1, expected.a1 }, { actual.a2, expected.a2 },
    };
    const char* names[] = { "b0", "b1", "b2", "a1", "a2" };

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (pairs[i].first, pairs[i].second, 1.0e-12 * std::fabs (pairs[i].second)) << context << " " << names[i];
}

// Magnitude of one bilinear-transformed Butterworth section at hz, with the corner given in rad/s.
double sectionMagnitude (bool highPass, double hz, double cornerOmega, double rate)
{
    // x is the ratio of the pre-warped tangents of probe and corner; at the corner x is 1, so the
    // magnitude is Q ≈ 0.7071, about -3.01 dB per section.
    const double x = std::tan (pi * hz / rate) / std::tan (cornerOmega / rate / 2.0);
    const double denominator = std::sqrt ((1.0 - x * x) * (1.0 - x * x) + (x / butterworthQ) * (x / butterworthQ));
    // The high-pass magnitude is x² over the denominator and the low-pass magnitude is 1 over it;
    // a probe well below the corner makes x² tiny.
    return highPass ? x * x / denominator : 1.0 / denominator;
}

// A gain of zero gives minus infinity here.
double decibels (double gain) { return 20.0 * std::log10 (gain); }

// Amplitude of the hz component of signal[start, start + count), count spanning whole periods.
double amplitudeAt (const std::vector<double>& signal, size_t start, size_t count, double hz, double rate)
{
    // A single-bin DFT: correlating with cos and sin and scaling by 2/count gives the peak
    // amplitude, but only when count spans whole periods, or leakage from other bins adds in.
    double re = 0.0, im = 0.0;

    for (size_t n = start; n < start + count; ++n)
    {
        // The phase uses the absolute index n, just as sine() does.
        const double phase = twoPi * hz * static_cast<double> (n) / rate;
        re += signal[n] * std::cos (phase);
        im += signal[n] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (count);
}

// The smallest number of samples holding whole periods of every listed frequency (milli-hertz exact).
size_t wholePeriods (double rate, std::initializer_list<double> frequencies, size_t atLeast)
{
    // For each frequency, rate / gcd(rate, hz) in milli-hertz units is the fewest samples holding
    // whole periods; for example, 48000 Hz and 18.75 Hz give 48000000 / 18750 = 2560, and the lcm
    // combines the frequencies.
    int64_t period = 1;
    const auto rateMilli = static_cast<int64_t> (std::llround (rate * 1000.0));

    for (double hz : frequencies)
    {
        const auto hzMilli = static_cast<int64_t> (std::llround (hz * 1000.0));
        const int64_t samples = rateMilli / std::gcd (rateMilli, hzMilli);
        period = std::lcm (period, samples);
    }

    const auto unit = static_cast<size_t> (period);
    // Rounds atLeast up to a multiple of the common period; for example, 24000 with a unit of 2560
    // becomes 10 × 2560 = 25600.
    return ((atLeast + unit - 1) / unit) * unit;
}

//==================================================================================================
// The reference engine's block, as the processor runs it

using Channels = std::vector<std::vector<float>>;

// Processes channels in place with the reference engine's single-precision block.
void runOracle (oracle::OracleEngine& engine, Channels& channels, int ins, int outs, const oracle::BlockSettings& settings,
                const std::vector<float>& widths, double rate)
{
    // The length comes from the first channel, so channels must be non-empty and every channel at
    // least that long.
    std::vector<float*> pointers;

    for (auto& channel : channels)
        pointers.push_back (channel.data());

    // The block is processed in place: the same pointers carry input and output, with the in and
    // out channel counts passed through.
    engine.processBlock (pointers.data(), ins, outs, static_cast<int> (channels.front().size()), settings, widths.data(), rate);
}

void runOracle (oracle::OracleEngine& engine, Channels& channels, int ins, int outs, const oracle::BlockSettings& settings,
                float width, double rate)
{
    // The constant width is expanded to one value per sample of the first channel.
    runOracle (engine, channels, ins, outs, settings, std::vector<float> (channels.front().size(), width), rate);
}
// Sample rates from telephone to far beyond studio use.
const double processorRates[] = { 8000.0, 11025.0, 22050.0, 32000.0, 40000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
} // namespace

//==================================================================================================
// The flush rule and the biquad section

TEST (EngineFlush, BoundaryValues)
{
    // The largest subnormal is the double just below DBL_MIN, on the side towards zero.
    const double largestSubnormal = std::nextafter (DBL_MIN, 0.0);
    ASSERT_TRUE (std::fpclassify (largestSubnormal) == FP_SUBNORMAL);

    // The rule under test: finite normal values pass unchanged, while subnormals, zeros of either
    // sign, infinities and NaNs all become +0.0.
    const struct
    {
        const char* name;
        double input, expected;
    } cases[] = {
        { "smallest normal", DBL_MIN, DBL_MIN },
        { "negative smallest normal", -DBL_MIN, -DBL_MIN },
        { "largest subnormal", largestSubnormal, 0.0 },
        { "negative largest subnormal", -largestSubnormal, 0.0 },
        { "smallest subnormal", std::numeric_limits<double>::denorm_min(), 0.0 },
        { "positive zero", 0.0, 0.0 },
        { "negative zero", -0.0, 0.0 },
        { "positive infinity", infinity, 0.0 },
        { "negative infinity", -infinity, 0.0 },
        { "quiet NaN", quietNaN, 0.0 },
        { "negative NaN", -quietNaN, 0.0 },
        { "signalling NaN", std::numeric_limits<double>::signaling_NaN(), 0.0 },
        { "largest finite", DBL_MAX, DBL_MAX },
        { "negative largest finite", -DBL_MAX, -DBL_MAX },
        { "ordinary value", -0.3, -0.3 },
    };

    // The shipped flush and the reference flush are held to the same table.
    for (const auto& c : cases)
    {
        // The expected zero is +0.0: comparing bits also checks the sign.
        EXPECT_TRUE (sameBits (CDSP::flush (c.input), c.expected)) << c.name << ": got " << describe (CDSP::flush (c.input));
        EXPECT_TRUE (sameBits (oracle::flush (c.input), c.expected)) << "reference, " << c.name;
    }
}

TEST (EngineSection, SumsInOrderShiftsMemoriesAndFlushesOutput)
{
    // At 1e16 adjacent doubles are 2 apart, so adding 1 is lost; the first two cases use this to
    // detect the order in which terms are summed.
    const double big = 1.0e16;
    ASSERT_TRUE (sameBits (big + 1.0, big)) << "1 must vanish next to 1e16 for the ordering cases";

    // The all-five case traced: 0.5·1 + 0.25·2 + 0.125·4 = 1.5, then 1.5 - (-0.5·8) - 0.25·16 =
    // 1.5. The subnormal case gives 0.5·DBL_MIN and the overflow case 4·DBL_MAX/2 = inf, and flush
    // makes both +0.0.
    const struct
    {
        const char* name;
        Coefficients coefficients;
        double x1, x2, y1, y2, input, expected;
    } cases[] = {
        // (1e16 + 1) - 1e16 = 0, whereas adding the b2 term before the b1 term would give 1.
        { "feed-forward terms summed left to right", { 1.0, 1.0, 1.0, 0.0, 0.0 }, 1.0, -big, 0.0, 0.0, big, 0.0 },
        // ((1e16 - 1e16) - (-1)) = 1, whereas taking the a2 term before the a1 term would give 0.
        { "feedback terms subtracted a1 first", { 1.0, 0.0, 0.0, 1.0, 1.0 }, 0.0, 0.0, big, -1.0, big, 1.0 },
        { "all five terms", { 0.5, 0.25, 0.125, -0.5, 0.25 }, 2.0, 4.0, 8.0, 16.0, 1.0, 1.5 },
        { "subnormal result flushed", { 0.5, 0.0, 0.0, 0.0, 0.0 }, 0.0, 0.0, 0.0, 0.0, DBL_MIN, 0.0 },
        { "overflowing result flushed", { 4.0, 0.0, 0.0, 0.0, 0.0 }, 0.0, 0.0, 0.0, 0.0, DBL_MAX / 2.0, 0.0 },
        { "negative result kept", { -2.0, 0.0, 0.0, 0.0, 0.0 }, 0.0, 0.0, 0.0, 0.0, 0.75, -1.5 },
    };

    for (const auto& c : cases)
    {
        // The state is written into a middle section of a default-constructed engine, so the loop
        // at the end can show that runSection touches only section k.
        constexpr int k = 5;
        CDSP engine;
        engine.b0[k] = c.coefficients.b0;
        engine.b1[k] = c.coefficients.b1;
        engine.b2[k] = c.coefficients.b2;
        engine.a1[k] = c.coefficients.a1;
        engine.a2[k] = c.coefficients.a2;
        engine.x1[k] = c.x1;
        engine.x2[k] = c.x2;
        engine.y1[k] = c.y1;
        engine.y2[k] = c.y2;

        // After the call, x2 holds the old x1 and x1 the input; y2 holds the old y1 and y1 the
        // flushed output, as the checks below require.
        const double y = engine.runSection (k, c.input);

        EXPECT_TRUE (sameBits (y, c.expected)) << c.name << ": got " << describe (y);
        EXPECT_TRUE (sameBits (engine.x1[k], c.input)) << c.name;
        EXPECT_TRUE (sameBits (engine.x2[k], c.x1)) << c.name;
        EXPECT_TRUE (sameBits (engine.y1[k], c.expected)) << c.name;
        EXPECT_TRUE (sameBits (engine.y2[k], c.y1)) << c.name;

        for (int other = 0; other < CDSP::numSections; ++other)
        {
            if (other != k)
            {
                // The other sections' x1 and y1 must stay at the default zero.
                EXPECT_TRUE (sameBits (engine.x1[other], 0.0) && sameBits (engine.y1[other], 0.0)) << c.name << ", section " << other;
            }
        }

        // The reference section is initialised in the order b0, b1, b2, a1, a2, x1, x2, y1, y2;
        // only its output is compared, not its memories.
        oracle::Section reference { c.coefficients.b0, c.coefficients.b1, c.coefficients.b2, c.coefficients.a1, c.coefficients.a2,
                                    c.x1, c.x2, c.y1, c.y2 };
        EXPECT_TRUE (sameBits (reference.run (c.input), c.expected)) << "reference, " << c.name;
    }
}

//==================================================================================================
// Filter design

TEST (EngineDesign, SectionsFollowTheButterworthCookbook)
{
    // The reference's divisor must equal 2·Q to the bit, so both designs start from the same
    // single-precision Q.
    ASSERT_TRUE (sameBits (2.0 * butterworthQ, oracle::qualityDivisor));

    // The cases cover low corners at very high rates (small w0), a 310 Hz corner at 8000 Hz, and
    // the 20 kHz low-pass only at rates where it lies below half the rate.
    const struct
    {
        bool highPass;
        double hz, rate;
    } cases[] = {
        { true, 30.0, 44100.0 },   { true, 150.0, 48000.0 },  { true, 310.0, 8000.0 },     { true, 100.0, 384000.0 },
        { true, 200.0, 22050.0 },  { false, 20000.0, 44100.0 }, { false, 20000.0, 48000.0 }, { false, 20000.0, 96000.0 },
        { false, 20000.0, 192000.0 },
    };

    for (const auto& c : cases)
    {
        const std::string context = std::string (c.highPass ? "high-pass " : "low-pass ") + describe (c.hz) + " Hz at " + describe (c.rate);
        const double omega = twoPi * c.hz;

        CDSP engine;
        oracle::Section reference;

        if (c.highPass)
        {
            // Section 4 is an arbitrary slot; designing one section must not depend on which slot
            // it fills.
            engine.designHighPass (4, omega, c.rate);
            reference.designHighPass (omega, c.rate);
        }
        else
        {
            engine.designLowPass (4, omega, c.rate);
            reference.designLowPass (omega, c.rate);
        }

        const auto designed = coefficientsOf (engine, 4);
        // The design must be close to the cookbook in relative terms, yet identical to the
        // reference bit for bit.
        expectCoefficientsNear (designed, cookbookDesign (c.highPass, omega, c.rate), context);

        EXPECT_TRUE (sameBits (designed.b0, reference.b0) && sameBits (designed.b1, reference.b1) && sameBits (designed.b2, reference.b2)
                     && sameBits (designed.a1, reference.a1) && sameBits (designed.a2, reference.a2))
            << context << ": differs from the reference design";

        // A high-pass blocks DC; a low-pass passes it with unit gain.
        const double dcGain = (designed.b0 + designed.b1 + designed.b2) / (1.0 + designed.a1 + designed.a2);
        EXPECT_NEAR (dcGain, c.highPass ? 0.0 : 1.0, 1.0e-9) << context;

        // Stable: both poles inside the unit circle.
        EXPECT_LT (std::fabs (designed.a2), 1.0) << context;
        // Together with the check on a2, this is the stability triangle of a second-order section.
        EXPECT_LT (std::fabs (designed.a1), 1.0 + designed.a2) << context;
    }
}

// Standard mode maps colours 0, 1, 2 to 150, 100 and 30 Hz, and any other colour, including the
// extremes of int, to 30 Hz; DUO maps 2, 1 and 0 to 100, 200 and 310 Hz, and any other colour to
// 310 Hz.
TEST (EngineDesign, BlockDesignSelectsCornerByModeAndColour)
{
    const struct
    {
        bool duo;
        int colour;
        double hz;
    } cases[] = {
        { false, 0, 150.0 },   { false, 1, 100.0 },      { false, 2, 30.0 },       { false, -1, 30.0 },
        { false, 3, 30.0 },    { false, INT_MIN, 30.0 }, { false, INT_MAX, 30.0 }, { true, 2, 100.0 },
        { true, 1, 200.0 },    { true, 0, 310.0 },       { true, -1, 310.0 },      { true, 3, 310.0 },
        { true, INT_MIN, 310.0 }, { true, INT_MAX, 310.0 },
    };

    for (double rate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            const std::string context = std::string (c.duo ? "DUO" : "standard") + " colour " + std::to_string (c.colour) + " at " + describe (rate);

            auto engine = preparedEngine (rate);
            engine->designBlock (c.duo, c.colour, rate);

            const auto expected = cookbookDesign (true, twoPi * c.hz, rate);

            // Both channel chains and the mid chain get the same high-pass design in either mode.
            for (int k : { 2, 3, 6, 7, 10, 11 })
                expectCoefficientsNear (coefficientsOf (*engine, k), expected, context + ", section " + std::to_string (k));

            // Sections 8 and 9 are never designed; the low-pass sections only in DUO blocks.
            for (int k : { 8, 9 })
                EXPECT_TRUE (sameBits (engine->b0[k], 0.0) && sameBits (engine->a1[k], 0.0)) << context << ", section " << k;

            // After prepare these sections are still zero, because a standard block does not
            // design them.
            if (! c.duo)
            {
                for (int k : { 0, 1, 4, 5 })
                    EXPECT_TRUE (sameBits (engine->b0[k], 0.0) && sameBits (engine->a2[k], 0.0)) << context << ", section " << k;
            }

            auto reference = preparedOracle (rate);
            reference->design (c.duo, c.colour, rate);
            // The whole state after design must agree with the reference engine's.
            EXPECT_TRUE (sameState (*engine, *reference)) << context;
        }
    }
}

TEST (EngineDesign, FourthOrderChainsMeasuredWithSines)
{
    const struct
    {
        const char* name;
        bool duo;
        int colour;
        double rate;
        int first, second;
        bool highPass;
        double cornerHz;
    } cases[] = {
        { "standard left chain, colour 0", false, 0, 48000.0, 2, 3, true, 150.0 },
        { "standard right chain, colour 2", false, 2, 44100.0, 6, 7, true, 30.0 },
        { "standard mid chain, colour 1", false, 1, 48000.0, 10, 11, true, 100.0 },
        { "DUO high-pass, colour 1", true, 1, 96000.0, 2, 3, true, 200.0 },
        { "DUO low-pass at 96 kHz", true, 0, 96000.0, 0, 1, false, 20000.0 },
        { "DUO low-pass at 48 kHz", true, 0, 48000.0, 4, 5, false, 20000.0 },
    };

    for (const auto& c : cases)
    {
        // One probe sits at the corner; high-pass chains add probes three and four octaves below
        // it to measure the slope.
        std::vector<double> probes { c.cornerHz };

        if (c.highPass)
        {
            probes.push_back (c.cornerHz / 8.0);
            probes.push_back (c.cornerHz / 16.0);
        }

        std::vector<double> measuredDb;

        for (double hz : probes)
        {
            const std::string context = std::string (c.name) + ", probe " + describe (hz) + " Hz";
            auto engine = preparedEngine (c.rate);
            engine->designBlock (c.duo, c.colour, c.rate);

            // One second of output is dropped while the filters settle; the measured span is at
            // least half a second of whole periods of the probe.
            const auto settle = static_cast<size_t> (c.rate);
            const size_t count = wholePeriods (c.rate, { hz }, static_cast<size_t> (c.rate / 2.0));
            std::vector<double> output (settle + count);

            for (size_t n = 0; n < output.size(); ++n)
                output[n] = engine->runSection (c.second, engine->runSection (c.first, CDSP::flush (sine (1.0, hz, c.rate, n))));

            const double measured = decibels (amplitudeAt (output, settle, count, hz, c.rate));
            // The two sections have the same design, so the expected level in dB is twice that of
            // one section.
            const double expected = 2.0 * decibels (sectionMagnitude (c.highPass, hz, twoPi * c.cornerHz, c.rate));
            EXPECT_NEAR (measured, expected, 0.01) << context;
            measuredDb.push_back (measured);
        }

        // Two cascaded Butterworth sections: -6.02 dB at the corner.
        EXPECT_NEAR (measuredDb[0], -6.0206, 0.01) << c.name;

        if (c.highPass)
        {
            // Well below the corner the slope is 24 dB per octave.
            EXPECT_LT (measuredDb[1], -70.0) << c.name;
            // Far below the corner each section goes as x², which is 12.04 dB per octave; two
            // sections make 24.08 dB. At corner/8 each gives about -36 dB, so the chain gives
            // about -72 dB.
            EXPECT_NEAR (measuredDb[1] - measuredDb[2], 24.08, 0.1) << c.name;
        }
    }
}

//==================================================================================================
// Standard mode

TEST (EngineStandard, IdenticalChannelsComeBackUnchanged)
{
    // Each combination gets the next seed, so every run uses different noise that can still be
    // reproduced.
    uint32_t seed = 100;

    for (double rate : { 44100.0, 96000.0 })
    {
        for (int colour : { 0, 1, 2 })
        {
            for (double width : { 0.0, 0.37, 1.0 })
            {
                ++seed;
                const std::string context = "seed " + std::to_string (seed) + ", rate " + describe (rate) + ", colour "
                                            + std::to_string (colour) + ", width " + describe (width);

                // Magnitudes from 1e-7 to 1 with random signs, and one sample in twenty silent.
                Random noise (seed);
                auto input = silence (20000);

                for (size_t i = 0; i < input.size(); ++i)
                {
                    const double magnitude = noise.below (20) == 0 ? 0.0 : std::pow (10.0, -7.0 * noise.unit());
                    // Both channels get the same value, so each sample is an exactly matched pair.
                    input.left[i] = input.right[i] = noise.below (2) == 0 ? magnitude : -magnitude;
                }

                auto engine = preparedEngine (rate);
                Stereo output = silence (0);

                // The input is fed in blocks of 4096, with the last block shorter (3616 samples);
                // engine state carries over between blocks, and runBlock redesigns at the start of
                // each block.
                for (size_t start = 0; start < input.size(); start += 4096)
                {
                    const auto end = std::min (input.size(), start + 4096);
                    Stereo block { { input.left.begin() + static_cast<long> (start), input.left.begin() + static_cast<long> (end) },
                                   { input.right.begin() + static_cast<long> (start), input.right.begin() + static_cast<long> (end) } };
                    const auto processed = runBlock (*engine, false, colour, rate, block, width);
                    output.left.insert (output.left.end(), processed.left.begin(), processed.left.end());
                    output.right.insert (output.right.end(), processed.right.begin(), processed.right.end());
                }

                for (size_t i = 0; i < input.size(); ++i)
                {
                    // The equality must be exact (== also lets -0 equal +0) at every width and
                    // colour, not merely close.
                    ASSERT_EQ (output.left[i], input.left[i]) << context << ", sample " << i;
                    ASSERT_EQ (output.right[i], input.right[i]) << context << ", sample " << i;
                }
            }
        }
    }
}

TEST (EngineStandard, LeftOnlyInputDecaysFollowerWith300msTimeConstant)
{
    uint32_t seed = 200;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double seconds : { 0.05, 0.3, 1.0 })
        {
            ++seed;
            auto engine = preparedEngine (rate);
            engine->designBlock (false, 0, rate);

            double outL = 0.0, outR = 0.0;
            // Equal magnitudes give a ratio of 1, whose match value is 1, so the follower starts
            // from 1.
            engine->wide2 (0.5, 0.5, &outL, &outR, 1.0, rate);
            ASSERT_TRUE (sameBits (engine->matchFollower, 1.0)) << "a matched pair sets the follower to 1";

            Random noise (seed);
            // seconds × rate rounded to whole samples; for example, 0.05 s at 44100 Hz gives 2205
            // steps.
            const auto steps = static_cast<int> (std::lround (seconds * rate));

            // A silent right channel never matches, so each step only decays the follower.
            for (int i = 0; i < steps; ++i)
                engine->wide2 (noise.uniform(), 0.0, &outL, &outR, 1.0, rate);

            // A one-pole decay with a 0.3 s time constant: 0.3 s leaves e⁻¹ ≈ 0.3679, and 1 s
            // leaves about 0.0357.
            const double expected = std::exp (-static_cast<double> (steps) / rate / 0.3);
            EXPECT_NEAR (engine->matchFollower, expected, 1.0e-9 * expected)
                << "seed " << seed << ", rate " << rate << ", after " << steps << " samples";
        }
    }
}

TEST (EngineStandard, LeftOnlyInputTendsToScaledHighPassedLeft)
{
    constexpr double rate = 48000.0, hz = 1000.0, amplitude = 0.5;

    for (double width : { 0.0, 1.0 })
    {
        auto engine = preparedEngine (rate);
        engine->designBlock (false, 0, rate);

        // Half a second of matched channels, then four seconds with the right channel silent.
        const size_t matched = 24000, settle = 4 * 48000, count = 48000;
        std::vector<double> left (matched + settle + count), right (left.size());

        for (size_t n = 0; n < left.size(); ++n)
        {
            const double x = sine (amplitude, hz, rate, n);
            double inR = n < matched ? x : 0.0;
            engine->wide2 (x, inR, &left[n], &right[n], width, rate);

            if (n + 1 == matched)
            {
                // After half a second of matched channels the follower must be close to 1 before
                // the right channel goes silent.
                ASSERT_GT (engine->matchFollower, 0.99);
            }
        }

        // The scale is 1 + 3·width, so width 0 gives 1 and width 1 gives 4; the left side tends to
        // that scale times the 1 kHz sine through two 150 Hz high-pass sections.
        const double gain = 1.0 + 3.0 * width;
        const double expected = gain * amplitude * std::pow (sectionMagnitude (true, hz, twoPi * 150.0, rate), 2.0);
        EXPECT_NEAR (amplitudeAt (left, matched + settle, count, hz, rate), expected, 1.0e-3 * expected) << "width " << width;
        // The right output must fall almost to silence, below 1e-4 in amplitude.
        EXPECT_LT (amplitudeAt (right, matched + settle, count, hz, rate), 1.0e-4) << "width " << width;
    }
}

TEST (EngineStandard, FollowerJumpsUpAndGlidesTowardsMatchValue)
{
    constexpr double rate = 48000.0;
    auto engine = preparedEngine (rate);
    // Colour 1 selects the 100 Hz corner in standard mode.
    engine->designBlock (false, 1, rate);
    double outL = 0.0, outR = 0.0;

    // Only magnitudes count for matching: -0.5 against 0.5 is a ratio of 1.
    engine->wide2 (-0.5, 0.5, &outL, &outR, 0.5, rate);
    ASSERT_TRUE (sameBits (engine->matchFollower, 1.0));

    // r = 0.85: the match value lies halfway down the window.
    const double r = 0.425 / 0.5;
    const double matchValue = 1.0 - std::fabs (1.0 - r) / 0.3;
    // 0.3 s at 48000 Hz is 14400 steps, one time constant.
    const auto steps = static_cast<int> (0.3 * rate);

    for (int i = 0; i < steps; ++i)
        engine->wide2 (0.425, 0.5, &outL, &outR, 0.5, rate);

    // The follower glides from 1 towards 0.5, leaving 0.5 + 0.5·e⁻¹ ≈ 0.6839.
    const double expected = matchValue + (1.0 - matchValue) * std::exp (-1.0);
    EXPECT_NEAR (engine->matchFollower, expected, 1.0e-9);

    // Equal magnitudes bring it straight back to 1.
    engine->wide2 (0.25, -0.25, &outL, &outR, 0.5, rate);
    EXPECT_TRUE (sameBits (engine->matchFollower, 1.0)) << describe (engine->matchFollower);
}

TEST (EngineStandard, MatchWindowAndLevelThresholdAreStrict)
{
    // Preconditions on the chosen pairs: the ratios and levels land exactly on the bounds.
    ASSERT_TRUE (sameBits (0.7 / 1.0, 0.7));
    // 1.4 and 2.0 have mixed signs in the case table, but their magnitudes give exactly 0.7.
    ASSERT_TRUE (sameBits (1.4 / 2.0, 0.7));
    ASSERT_TRUE (sameBits (1.3 / 1.0, 1.3));
    ASSERT_TRUE (sameBits (0.65 / 0.5, 1.3));
    // -160 dB is a level of exactly 1e-8; the checks after it confirm that the slightly larger
    // levels lie above the threshold.
    ASSERT_TRUE (sameBits (20.0 * std::log10 (1.0e-8), -160.0));
    ASSERT_GT (20.0 * std::log10 (1.1e-8), -160.0);
    ASSERT_GT (20.0 * std::log10 (1.0000001e-8), -160.0);

    // The nearest doubles strictly inside the window 0.7 to 1.3.
    const double insideLow = std::nextafter (0.7, 1.0);
    const double insideHigh = std::nextafter (1.3, 0.0);

    // A match needs the ratio strictly inside (0.7, 1.3) and both levels strictly above -160 dB;
    // silent, NaN, infinite and subnormal inputs never match.
    const struct
    {
        const char* name;
        double inL, inR;
        bool match;
    } cases[] = {
        { "ratio exactly 0.7", 0.7, 1.0, false },
        { "ratio exactly 0.7, signs mixed", -1.4, 2.0, false },
        { "ratio exactly 1.3", 1.3, 1.0, false },
        { "ratio exactly 1.3, right negative", 0.65, -0.5, false },
        { "ratio just above 0.7", insideLow, 1.0, true },
        { "ratio just below 1.3", insideHigh, 1.0, true },
        { "ratio 1", 0.5, -0.5, true },
        { "ratio 0.8", 0.4, 0.5, true },
        { "both at -160 dB", 1.0e-8, 1.0e-8, false },
        { "right at -160 dB", 1.1e-8, 1.0e-8, false },
        { "left at -160 dB", 1.0e-8, 1.1e-8, false },
        { "both just above -160 dB", 1.0000001e-8, 1.0000001e-8, true },
        { "left silent", 0.0, 0.5, false },
        { "right silent", 0.5, 0.0, false },
        { "left NaN", quietNaN, 0.5, false },
        { "right NaN", 0.5, quietNaN, false },
        { "left infinite", infinity, 0.5, false },
        { "both infinite", infinity, -infinity, false },
        { "subnormal pair", 1.0e-310, 1.0e-310, false },
    };

    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        // From a prepared engine (follower 0): no match leaves it at 0, a match sets it to the match value.
        auto engine = preparedEngine (rate);
        engine->designBlock (false, 0, rate);
        double outL = 0.0, outR = 0.0;
        engine->wide2 (c.inL, c.inR, &outL, &outR, 1.0, rate);

        if (c.match)
        {
            // The follower must equal the match value of this ratio; for example, ratio 0.8 gives
            // 1 - 0.2/0.3 ≈ 0.3333.
            const double r = std::fabs (c.inL) / std::fabs (c.inR);
            // Just inside 0.7 the match value is barely above zero, so it has to be checked as
            // strictly positive.
            EXPECT_GT (engine->matchFollower, 0.0) << c.name;
            EXPECT_NEAR (engine->matchFollower, 1.0 - std::fabs (1.0 - r) / 0.3, 1.0e-12) << c.name;
        }
        else
        {
            EXPECT_TRUE (sameBits (engine->matchFollower, 0.0)) << c.name << ": follower " << describe (engine->matchFollower);
        }

        // The reference must end in the same state, including for the non-matching and non-finite
        // cases.
        auto reference = preparedOracle (rate);
        reference->design (false, 0, rate);
        double refL = 0.0, refR = 0.0;
        reference->wide2 (c.inL, c.inR, &refL, &refR, 1.0, rate);
        EXPECT_TRUE (sameState (*engine, *reference)) << c.name;
    }
}

TEST (EngineStandard, SideAboveCornerIsScaledAndBelowCornerRemoved)
{
    const struct
    {
        double rate;
        int colour;
        double cornerHz, width;
    } cases[] = {
        { 48000.0, 0, 150.0, 0.0 }, { 48000.0, 0, 150.0, 1.0 },  { 44100.0, 1, 100.0, 0.5 },
        { 96000.0, 2, 30.0, 0.25 }, { 44100.0, 2, 30.0, 1.0 },
    };

    constexpr double lowAmplitude = 0.3, highAmplitude = 0.2;

    for (const auto& c : cases)
    {
        const std::string context = "rate " + describe (c.rate) + ", colour " + std::to_string (c.colour) + ", width " + describe (c.width);
        // The two probes lie three octaves on either side of the corner.
        const double lowHz = c.cornerHz / 8.0, highHz = c.cornerHz * 8.0;

        // Pure side signal: the channels are exact opposites.
        const auto settle = static_cast<size_t> (c.rate);
        // Whole periods of both tones, so neither tone leaks into the other's bin; for example,
        // 48000 Hz with a 150 Hz corner gives periods of 2560 and 40 samples and a count of 25600.
        const size_t count = wholePeriods (c.rate, { lowHz, highHz }, static_cast<size_t> (c.rate / 2.0));
        Stereo input = silence (settle + count);

        for (size_t n = 0; n < input.size(); ++n)
        {
            input.left[n] = sine (lowAmplitude, lowHz, c.rate, n) + sine (highAmplitude, highHz, c.rate, n);
            input.right[n] = -input.left[n];
        }

        auto engine = preparedEngine (c.rate);
        const auto output = runBlock (*engine, false, c.colour, c.rate, input, c.width);

        const double gain = 1.0 + 3.0 * c.width;
        // The high tone is expected at the scale times the two-section high-pass magnitude, which
        // is close to 1 at eight times the corner.
        const double highExpected = gain * highAmplitude * std::pow (sectionMagnitude (true, highHz, twoPi * c.cornerHz, c.rate), 2.0);
        const double lowExpected = gain * lowAmplitude * std::pow (sectionMagnitude (true, lowHz, twoPi * c.cornerHz, c.rate), 2.0);

        EXPECT_NEAR (amplitudeAt (output.left, settle, count, highHz, c.rate), highExpected, 1.0e-4 * highExpected) << context;

        const double lowMeasured = amplitudeAt (output.left, settle, count, lowHz, c.rate);
        // The low tone must be below a thousandth of its scaled input, and also within 0.05 dB of
        // theory.
        EXPECT_LT (lowMeasured, 1.0e-3 * gain * lowAmplitude) << context;
        EXPECT_NEAR (decibels (lowMeasured), decibels (lowExpected), 0.05) << context;

        // A pure side input must stay pure: the right output is exactly the negated left output at
        // every sample.
        for (size_t n = 0; n < output.size(); ++n)
            ASSERT_EQ (output.right[n], -output.left[n]) << context << ", sample " << n;
    }
}

//==================================================================================================
// DUO mode

TEST (EngineDuo, ImpulseReturnsAfterTheLeftAndRightDelays)
{
    // Each table delay equals int(rate × 0.025) + 1 for the left and int(rate × 0.03) + 1 for the
    // right; for example, 44100 Hz gives 1102 + 1 = 1103 and 1323 + 1 = 1324.
    const struct
    {
        double rate;
        int32_t lineLength;
        size_t leftDelay, rightDelay;
    } cases[] = {
        { 44100.0, 1543, 1103, 1324 },
        { 48000.0, 1680, 1201, 1441 },
        { 96000.0, 3360, 2401, 2881 },
    };

    for (const auto& c : cases)
    {
        for (bool impulseOnLeft : { true, false })
        {
            for (int colour : { 0, 2 })
            {
                const std::string context = "rate " + describe (c.rate) + (impulseOnLeft ? ", left" : ", right") + " impulse, colour "
                                            + std::to_string (colour);
                auto engine = preparedEngine (c.rate);
                EXPECT_EQ (engine->delayLineLength, c.lineLength) << context;

                // The input runs 200 samples past the later delay, so the response is compared
                // after it arrives on either channel.
                auto input = silence (c.rightDelay + 200);
                (impulseOnLeft ? input.left : input.right)[0] = 1.0;

                const auto output = runBlock (*engine, true, colour, c.rate, input, 1.0);
                const auto& hit = impulseOnLeft ? output.left : output.right;
                const auto& quiet = impulseOnLeft ? output.right : output.left;
                const size_t delay = impulseOnLeft ? c.leftDelay : c.rightDelay;
                // The left chain uses sections 0 to 3 and the right chain sections 4 to 7.
                const int first = impulseOnLeft ? 0 : 4;

                // The chain's impulse response, from four fresh sections with the block's design.
                std::array<oracle::Section, 4> chain;
                // Each fresh chain has two low-pass sections followed by two high-pass sections,
                // matching the block's design.
                for (int s = 0; s < 4; ++s)
                {
                    if (s < 2)
                        chain[static_cast<size_t> (s)].designLowPass (oracle::lowPassOmega, c.rate);
                    else
                        chain[static_cast<size_t> (s)].designHighPass (oracle::highPassCorner (true, colour), c.rate);
                }

                // Its first sample is the product of the four b0.
                const double firstResponse = engine->b0[first + 3] * (engine->b0[first + 2] * (engine->b0[first + 1] * engine->b0[first]));
                ASSERT_NE (firstResponse, 0.0);

                // Sample 0 carries only the dry impulse, unchanged.
                EXPECT_TRUE (sameBits (hit[0], 1.0)) << context;

                for (size_t n = 1; n < delay; ++n)
                    ASSERT_TRUE (sameBits (hit[n], 0.0)) << context << ", sample " << n;

                // Where the dry input is zero, the output equals the chain's response doubled at
                // width 1.
                EXPECT_TRUE (sameBits (hit[delay], 2.0 * firstResponse)) << context << ": " << describe (hit[delay]);

                for (size_t n = delay; n < hit.size(); ++n)
                {
                    // The impulse enters the fresh chain at the delay index, and the chain runs on
                    // zeros after that.
                    double response = n == delay ? 1.0 : 0.0;
                    for (auto& section : chain)
                        response = section.run (response);

                    ASSERT_TRUE (sameBits (hit[n], 2.0 * response)) << context << ", sample " << n;
                }

                // The copy stays on its own channel: the other channel is silent throughout.
                for (size_t n = 0; n < quiet.size(); ++n)
                    ASSERT_TRUE (sameBits (quiet[n], 0.0)) << context << ", other channel, sample " << n;
            }
        }
    }
}

TEST (EngineDuo, DelayLinesAreLongEnoughAtEveryRate)
{
    // 35 ms per line; below 200 Hz the line grows so that the right position stays inside it.
    const struct
    {
        double rate;
        int32_t length;
    } cases[] = {
        { 50.0, 2 },       { 100.0, 4 },       { 150.0, 5 },        { 199.0, 6 },         { 200.0, 7 },
        { 1000.0, 35 },    { 8000.0, 280 },    { 11025.0, 385 },    { 22050.0, 771 },     { 32000.0, 1120 },
        { 40000.0, 1400 }, { 44100.0, 1543 },  { 48000.0, 1680 },   { 88200.0, 3087 },    { 96000.0, 3360 },
        { 192000.0, 6720 }, { 384000.0, 13440 },
    };

    uint32_t seed = 300;

    for (const auto& c : cases)
    {
        ++seed;
        auto engine = preparedEngine (c.rate);
        ASSERT_EQ (engine->delayLineLength, c.length) << "rate " << c.rate;

        // The right position reaches its limit at this delay, so the loop below goes through three
        // full cycles plus five calls.
        const int32_t longestDelay = static_cast<int32_t> (c.rate * 0.03) + 1;
        engine->designBlock (true, 1, c.rate);
        Random noise (seed);
        double outL = 0.0, outR = 0.0;

        for (int32_t i = 0; i < 3 * longestDelay + 5; ++i)
        {
            engine->DoProcess (noise.uniform(), noise.uniform(), &outL, &outR, c.rate, 1.0);
            // After every call both positions must lie in [0, delayLineLength).
            ASSERT_TRUE (engine->delayPosL >= 0 && engine->delayPosL < engine->delayLineLength) << "rate " << c.rate << ", call " << i;
            ASSERT_TRUE (engine->delayPosR >= 0 && engine->delayPosR < engine->delayLineLength) << "rate " << c.rate << ", call " << i;
        }
    }
}

TEST (EngineDuo, PositionsWrapAfterReachingTheirLimit)
{
    const struct
    {
        double rate;
        // The limits are int(rate × 0.025) and int(rate × 0.03); for example, 8000 Hz gives 200
        // and 240.
        int32_t limitL, limitR;
    } cases[] = {
        { 8000.0, 200, 240 }, { 44100.0, 1102, 1323 }, { 48000.0, 1200, 1440 }, { 96000.0, 2400, 2880 },
    };

    for (const auto& c : cases)
    {
        auto engine = preparedEngine (c.rate);
        engine->designBlock (true, 0, c.rate);
        double outL = 0.0, outR = 0.0;

        // Just over two full cycles of the right position, so each position wraps at least twice.
        for (int32_t call = 1; call <= 2 * (c.limitR + 1) + 3; ++call)
        {
            const int32_t before = engine->delayPosL;
            engine->DoProcess (0.25, -0.25, &outL, &outR, c.rate, 0.5);

            // After call n each position is n mod (limit + 1); for example, at 8000 Hz call 201
            // puts the left position back at 0.
            ASSERT_EQ (engine->delayPosL, call % (c.limitL + 1)) << "rate " << c.rate << ", call " << call;
            ASSERT_EQ (engine->delayPosR, call % (c.limitR + 1)) << "rate " << c.rate << ", call " << call;

            // The call that starts at the limit must end at 0.
            if (before == c.limitL)
            {
                ASSERT_EQ (engine->delayPosL, 0);
            }
        }
    }
}

TEST (EngineDuo, WidthZeroGivesTheDryInput)
{
    uint32_t seed = 400;

    for (double rate : { 32000.0, 48000.0, 96000.0 })
    {
        for (int colour : { 0, 1, 2 })
        {
            ++seed;
            auto engine = preparedEngine (rate);

            // Fill the delay lines first, so that a non-zero copy would show.
            runBlock (*engine, true, colour, rate, noiseStereo (seed, 6000), 1.0);

            const auto input = noiseStereo (seed + 1000, 6000);
            // Width 0 must give the input bit for bit, even with full delay lines left over from a
            // block at width 1.
            const auto output = runBlock (*engine, true, colour, rate, input, 0.0);

            for (size_t i = 0; i < input.size(); ++i)
            {
                ASSERT_TRUE (sameBits (output.left[i], input.left[i])) << "seed " << seed << ", rate " << rate << ", sample " << i;
                ASSERT_TRUE (sameBits (output.right[i], input.right[i])) << "seed " << seed << ", rate " << rate << ", sample " << i;
            }
        }
    }
}

TEST (EngineDuo, ConstantInputIsRemovedFromTheCopy)
{
    for (double rate : { 32000.0, 48000.0 })
    {
        for (int colour : { 0, 1, 2 })
        {
            auto engine = preparedEngine (rate);
            // 1.5 s of constant input, with a different constant on each channel.
            const auto length = static_cast<size_t> (1.5 * rate);
            Stereo input { std::vector<double> (length, 0.5), std::vector<double> (length, -0.25) };

            const auto output = runBlock (*engine, true, colour, rate, input, 1.0);

            // Before settling the copy is clearly there; one second later it is gone.
            const auto leftDelay = static_cast<size_t> (rate * 0.025) + 1;
            EXPECT_GT (std::fabs (output.left[leftDelay] - 0.5), 0.01) << "rate " << rate << ", colour " << colour;

            // From one second on, the high-pass has removed the constant from the copy, so only
            // the dry input remains, within 1e-9.
            for (auto i = static_cast<size_t> (rate); i < length; ++i)
            {
                ASSERT_NEAR (output.left[i], 0.5, 1.0e-9) << "rate " << rate << ", colour " << colour << ", sample " << i;
                ASSERT_NEAR (output.right[i], -0.25, 1.0e-9) << "rate " << rate << ", colour " << colour << ", sample " << i;
            }
        }
    }
}

//==================================================================================================
// Non-finite input

TEST (EngineNonFinite, StandardModeSpoilsOnlyThatSampleOnBothChannels)
{
    const struct
    {
        const char* name;
        double value;
        bool onLeft;
    } cases[] = {
        { "NaN on left", quietNaN, true },
        { "NaN on right", quietNaN, false },
        { "+inf on left", infinity, true },
        { "-inf on right", -infinity, false },
    };

    uint32_t seed = 500;
    // The bad sample sits well inside the 6000-sample block, with finite samples on both sides.
    constexpr size_t badIndex = 2000;

    for (double rate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            ++seed;
            const std::string context = std::string (c.name) + ", seed " + std::to_string (seed) + ", rate " + describe (rate);
            auto input = noiseStereo (seed, 6000, 0.5);
            (c.onLeft ? input.left : input.right)[badIndex] = c.value;

            auto engine = preparedEngine (rate);
            const auto output = runBlock (*engine, false, 0, rate, input, 1.0);

            for (size_t i = 0; i < output.size(); ++i)
            {
                const bool finite = std::isfinite (output.left[i]) && std::isfinite (output.right[i]);

                if (i == badIndex)
                {
                    // The non-finite sample spoils both outputs at that index only.
                    EXPECT_TRUE (! std::isfinite (output.left[i]) && ! std::isfinite (output.right[i])) << context;
                }
                else
                {
                    ASSERT_TRUE (finite) << context << ", sample " << i;
                }
            }

            // The bad value leaves no trace in the memories, the delay lines or the follower.
            EXPECT_TRUE (engineStateIsFinite (*engine)) << context;

            auto reference = preparedOracle (rate);
            // The outputs must match the reference bit for bit, with NaN matching NaN.
            EXPECT_EQ (firstDifference (output, runBlock (*reference, false, 0, rate, input, 1.0)), -1) << context;
            EXPECT_TRUE (sameState (*engine, *reference)) << context;
        }
    }
}

TEST (EngineNonFinite, DuoModeSpoilsOnlyThatSampleOfThatChannel)
{
    const struct
    {
        const char* name;
        double value;
        bool onLeft;
    } cases[] = {
        { "NaN on left", quietNaN, true },
        { "NaN on right", quietNaN, false },
        { "-inf on left", -infinity, true },
        { "+inf on right", infinity, false },
    };

    uint32_t seed = 600;

    for (double rate : { 32000.0, 48000.0 })
    {
        // Late enough that the copies of earlier samples are already playing.
        const auto badIndex = static_cast<size_t> (rate * 0.04);

        for (const auto& c : cases)
        {
            ++seed;
            const std::string context = std::string (c.name) + ", seed " + std::to_string (seed) + ", rate " + describe (rate);
            // Three times the bad index, so the delayed copies of the bad index's slot also pass
            // through the output.
            auto input = noiseStereo (seed, badIndex * 3, 0.5);

            // The same input with a silent sample in place of the bad one: the chain sees +0.0 either way.
            auto clean = input;
            (c.onLeft ? clean.left : clean.right)[badIndex] = 0.0;
            (c.onLeft ? input.left : input.right)[badIndex] = c.value;

            auto engine = preparedEngine (rate);
            const auto output = runBlock (*engine, true, 1, rate, input, 0.75);
            auto cleanEngine = preparedEngine (rate);
            const auto cleanOutput = runBlock (*cleanEngine, true, 1, rate, clean, 0.75);

            const auto& badChannel = c.onLeft ? output.left : output.right;
            const auto& cleanBadChannel = c.onLeft ? cleanOutput.left : cleanOutput.right;
            const auto& otherChannel = c.onLeft ? output.right : output.left;
            const auto& cleanOtherChannel = c.onLeft ? cleanOutput.right : cleanOutput.left;

            // The bad value itself still reaches its own channel's output.
            EXPECT_FALSE (std::isfinite (badChannel[badIndex])) << context;

            for (size_t i = 0; i < output.size(); ++i)
            {
                // The other channel must equal the clean run at every sample, and the bad channel
                // at every sample but one, so the bad value reaches neither channel's copy.
                ASSERT_TRUE (sameBits (otherChannel[i], cleanOtherChannel[i])) << context << ", other channel, sample " << i;

                if (i != badIndex)
                {
                    ASSERT_TRUE (sameBits (badChannel[i], cleanBadChannel[i])) << context << ", sample " << i;
                }
            }

            EXPECT_TRUE (engineStateIsFinite (*engine)) << context;
            // After the block the whole engine must equal the one that processed the clean input.
            EXPECT_TRUE (EngineSnapshot (*engine).sameEverything (EngineSnapshot (*cleanEngine))) << context;
        }
    }
}

//==================================================================================================
// State across prepare and mode switches

TEST (EnginePrepare, PrepareClearsEverythingAtAnyRate)
{
    const struct
    {
        double firstRate, secondRate;
    } cases[] = { { 48000.0, 48000.0 }, { 44100.0, 96000.0 }, { 96000.0, 32000.0 } };

    uint32_t seed = 700;

    for (const auto& c : cases)
    {
        ++seed;
        const std::string context = "seed " + std::to_string (seed) + ", " + describe (c.firstRate) + " then " + describe (c.secondRate);

        auto engine = preparedEngine (c.firstRate);
        // A DUO block and then a standard block move the delay positions and the follower away
        // from their prepared values.
        runBlock (*engine, true, 1, c.firstRate, noiseStereo (seed, 5000), 0.6);
        runBlock (*engine, false, 2, c.firstRate, noiseStereo (seed + 1, 500), 0.6);
        // These preconditions make sure prepare has something to clear.
        ASSERT_NE (engine->matchFollower, 0.0) << context;
        ASSERT_NE (engine->delayPosL, 0) << context;

        // A second prepare, possibly at a different rate, which changes the delay line length.
        engine->prepare (c.secondRate);

        auto fresh = preparedOracle (c.secondRate);
        EXPECT_TRUE (sameState (*engine, *fresh)) << context;

        // Every coefficient and memory is zero after prepare; the coefficients only become
        // non-zero when a block is designed.
        for (const double* array : { engine->b0, engine->b1, engine->b2, engine->a1, engine->a2, engine->x1, engine->x2, engine->y1, engine->y2 })
            for (int k = 0; k < CDSP::numSections; ++k)
                EXPECT_TRUE (sameBits (array[k], 0.0)) << context;

        // The delay lines are zero up to the new length.
        for (size_t i = 0; i < static_cast<size_t> (engine->delayLineLength); ++i)
            ASSERT_TRUE (sameBits (engine->delayLineL[i], 0.0) && sameBits (engine->delayLineR[i], 0.0)) << context << ", element " << i;

        // From here it behaves exactly like a freshly prepared engine.
        auto freshEngine = preparedEngine (c.secondRate);
        const auto input = noiseStereo (seed + 2, 4000);

        // The blocks run in order on both engines, so the standard block also inherits the state
        // that the DUO block left.
        for (bool duo : { true, false })
        {
            const auto output = runBlock (*engine, duo, 0, c.secondRate, input, 0.8);
            const auto expected = runBlock (*freshEngine, duo, 0, c.secondRate, input, 0.8);
            EXPECT_EQ (firstDifference (output, expected), -1) << context;
        }
    }
}

TEST (EngineModeSwitch, SharedSectionsCarryOverAndTheRestFreezes)
{
    constexpr double rate = 48000.0;
    uint32_t seed = 800;

    for (int colour : { 0, 1, 2 })
    {
        ++seed;
        const std::string context = "seed " + std::to_string (seed) + ", colour " + std::to_string (colour);
        auto engine = preparedEngine (rate);
        auto reference = preparedOracle (rate);

        const auto duoInput = noiseStereo (seed, 3000);
        const auto standardInput = noiseStereo (seed + 1, 700);
        const auto secondDuoInput = noiseStereo (seed + 2, 900);

        // Both engines run the same DUO block and must give the same output.
        EXPECT_EQ (firstDifference (runBlock (*engine, true, colour, rate, duoInput, 0.7),
                                    runBlock (*reference, true, colour, rate, duoInput, 0.7)),
                   -1)
            << context;
        const EngineSnapshot afterDuo (*engine);

        // The standard block's design keeps the memories the DUO chains left in sections 2, 3, 6 and 7.
        engine->designBlock (false, colour, rate);
        // Designing alone changes no memory in any of the twelve sections.
        EXPECT_TRUE (EngineSnapshot (*engine).sameMemories (afterDuo, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 })) << context;

        EXPECT_EQ (firstDifference (runBlock (*engine, false, colour, rate, standardInput, 0.7),
                                    runBlock (*reference, false, colour, rate, standardInput, 0.7)),
                   -1)
            << context;
        const EngineSnapshot afterStandard (*engine);

        // Standard blocks leave the low-pass sections (memories and design) and the delay lines alone.
        EXPECT_TRUE (afterStandard.sameMemories (afterDuo, { 0, 1, 4, 5 })) << context;
        EXPECT_TRUE (afterStandard.sameCoefficients (afterDuo, { 0, 1, 4, 5 })) << context;
        EXPECT_TRUE (afterStandard.sameDelayLines (afterDuo)) << context;
        EXPECT_FALSE (afterStandard.sameMemories (afterDuo, { 2 })) << context;
        EXPECT_FALSE (afterStandard.sameMemories (afterDuo, { 10 })) << context;

        EXPECT_EQ (firstDifference (runBlock (*engine, true, colour, rate, secondDuoInput, 0.7),
                                    runBlock (*reference, true, colour, rate, secondDuoInput, 0.7)),
                   -1)
            << context;
        const EngineSnapshot afterSecondDuo (*engine);

        // DUO blocks leave the mid chain's memories and the follower alone.
        EXPECT_TRUE (afterSecondDuo.sameMemories (afterStandard, { 10, 11 })) << context;
        EXPECT_TRUE (sameBits (afterSecondDuo.follower, afterStandard.follower)) << context;
        EXPECT_FALSE (afterSecondDuo.sameDelayLines (afterStandard)) << context;

        // After three blocks in both modes, the two engines' states must still agree.
        EXPECT_TRUE (sameState (*engine, *reference)) << context;
    }
}

//==================================================================================================
// Sample rates

TEST (EngineRates, EveryRateModeAndColourStaysBounded)
{
    uint32_t seed = 900;

    for (double rate : processorRates)
    {
        for (bool duo : { false, true })
        {
            for (int colour : { 0, 1, 2 })
            {
                ++seed;
                const std::string context = "seed " + std::to_string (seed) + ", rate " + describe (rate) + (duo ? ", DUO" : ", standard")
                                            + ", colour " + std::to_string (colour);
                auto engine = preparedEngine (rate);
                engine->designBlock (duo, colour, rate);

                // The low-pass sections exist only in DUO designs, so only DUO blocks check them
                // here.
                if (duo)
                {
                    for (int k : { 0, 1, 4, 5 })
                    {
                        const auto designed = coefficientsOf (*engine, k);

                        if (rate <= 40000.0)
                        {
                            // 20 kHz is not below half the rate: the sections pass their input through.
                            EXPECT_TRUE (sameBits (designed.b0, 1.0) && sameBits (designed.b1, 0.0) && sameBits (designed.b2, 0.0)
                                         && sameBits (designed.a1, 0.0) && sameBits (designed.a2, 0.0))
                                << context << ", section " << k;
                        }
                        else
                        {
                            // Above 40000 Hz the sections must follow the cookbook and be stable.
                            expectCoefficientsNear (designed, cookbookDesign (false, twoPi * 20000.0, rate), context + ", section " + std::to_string (k));
                            EXPECT_LT (std::fabs (designed.a1), 1.0 + designed.a2) << context;
                            EXPECT_LT (std::fabs (designed.a2), 1.0) << context;
                        }
                    }
                }

                // Three seconds of full-scale noise at full width, in blocks of 1024 samples.
                Random noise (seed);
                const auto total = static_cast<size_t> (3.0 * rate);
                // Every width is 1; the last, shorter block reads only count of them.
                const std::vector<double> widths (1024, 1.0);
                double largest = 0.0;
                bool bounded = true;

                // The loop stops at the first block that goes out of bounds, so a runaway fails
                // once.
                for (size_t start = 0; start < total && bounded; start += 1024)
                {
                    const auto count = std::min<size_t> (1024, total - start);
                    auto block = silence (count);

                    for (size_t i = 0; i < count; ++i)
                    {
                        block.left[i] = noise.uniform();
                        block.right[i] = noise.uniform();
                    }

                    // The design is repeated for each block, as the processor does; input and
                    // output pointers alias, so the block is processed in place.
                    engine->designBlock (duo, colour, rate);
                    auto* const left = block.left.data();
                    auto* const right = block.right.data();

                    // The block routines take the input pointers, the output pointers, the widths,
                    // the count and the rate, in that order.
                    if (duo)
                        engine->processDuoBlock (left, right, left, right, widths.data(), static_cast<int> (count), rate);
                    else
                        engine->processStandardBlock (left, right, left, right, widths.data(), static_cast<int> (count), rate);

                    for (size_t i = 0; i < count; ++i)
                    {
                        // The negated comparison also counts NaN as out of bounds.
                        if (! (std::fabs (block.left[i]) < 20.0 && std::fabs (block.right[i]) < 20.0))
                        {
                            ADD_FAILURE() << context << ": sample " << start + i << " gives " << block.left[i] << ", " << block.right[i];
                            bounded = false;
                            break;
                        }

                        largest = std::max ({ largest, std::fabs (block.left[i]), std::fabs (block.right[i]) });
                    }
                }

                // Full-scale noise must produce output above 0.5, so a silent engine cannot pass.
                EXPECT_GT (largest, 0.5) << context;
                EXPECT_TRUE (engineStateIsFinite (*engine)) << context;
            }
        }
    }
}

//==================================================================================================
// The shipped engine against the reference engine

TEST (EngineOracle, MonoInputFeedsBothSidesOfTheRoutines)
{
    // The plug-in refuses a mono-in/stereo-out layout, but the block routing still defines it:
    // channel 0 feeds both inputs of the routine and channel 1 receives the right output.
    constexpr double rate = 44100.0;
    uint32_t seed = 1200;

    for (bool duo : { false, true })
    {
        ++seed;
        Random noise (seed);
        const int length = 3000;
        // Two float channels: channel 0 holds the mono input and channel 1 receives the right
        // output.
        Channels channels (2, std::vector<float> (static_cast<size_t> (length)));

        for (auto& sample : channels[0])
            sample = static_cast<float> (noise.uniform());

        for (auto& sample : channels[1])
            sample = 123.0f; // whatever the host left there is cleared first

        const auto input = channels[0];
        auto reference = preparedOracle (rate);
        // One input and two outputs; the replay below designs with this loop's mode and colour 1
        // and feeds the same value to both inputs.
        runOracle (*reference, channels, 1, 2, { true, duo, 1 }, 0.5f, rate);

        auto engine = preparedEngine (rate);
        engine->designBlock (duo, 1, rate);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // The float input is widened for the routine, and its outputs are narrowed back to
            // float for the comparison.
            const auto x = static_cast<double> (input[i]);
            double outL = 0.0, outR = 0.0;

            if (duo)
                engine->DoProcess (x, x, &outL, &outR, rate, 0.5);
            else
                engine->wide2 (x, x, &outL, &outR, 0.5, rate);

            // Both processed channels must equal the per-sample routine's narrowed outputs bit for
            // bit.
            ASSERT_TRUE (sameBits (channels[0][i], static_cast<float> (outL)) && sameBits (channels[1][i], static_cast<float> (outR)))
                << "seed " << seed << (duo ? ", DUO" : ", standard") << ", sample " << i;

            // Standard mode: identical inputs come back unchanged on both sides.
            if (! duo)
            {
                // The dry input, fed to both sides, passes through unchanged.
                ASSERT_TRUE (sameBits (channels[0][i], input[i]) && sameBits (channels[1][i], input[i])) << "seed " << seed << ", sample " << i;
            }
        }
    }

    // DUO with one input: both sides carry the same copy, 1103 and 1324 samples late.
    Channels impulse (2, std::vector<float> (1600, 0.0f));
    // A unit impulse at the start of the only input channel.
    impulse[0][0] = 1.0f;
    auto reference = preparedOracle (rate);
    runOracle (*reference, impulse, 1, 2, { true, true, 0 }, 0.5f, rate);

    // Sample 0 of both outputs is the dry impulse.
    EXPECT_TRUE (sameBits (impulse[0][0], 1.0f) && sameBits (impulse[1][0], 1.0f));
    // At 44100 Hz the left copy arrives at 1102 + 1 = 1103 samples.
    EXPECT_NE (impulse[0][1103], 0.0f);

    // The right output carries the same response 221 samples later (1324 - 1103), compared for the
    // 276 samples that fit in the block.
    for (size_t k = 0; k + 1324 < 1600; ++k)
        ASSERT_TRUE (sameBits (impulse[0][1103 + k], impulse[1][1324 + k])) << "response sample " << k;
}
