// The engine's block routines against the literal reference engine in EngineOracle.h, to the
// bit, on every instruction set the engine can pick: long random and adversarial signals, the
// values at the edges of the engine's rules, every channel layout. Every comparison is of bit
// patterns, so -0.0 differs from +0.0 and a NaN only matches the same NaN. Failures name the seed
// that reproduces them. Plain C++ (no JUCE), also run against the plain-array build of the engine.
#include "BitExact.h"
#include "EngineComparison.h"
#include "EngineOracle.h"
#include "Random.h"
#include "Stereo.h"
#include "VectorCodes.h"

#include "engine/CDSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace brovanta::testing;

constexpr double infinity = std::numeric_limits<double>::infinity();

//==================================================================================================
// The values at the edges of the engine's rules, derived from the documented expressions.

// The smallest magnitude whose level, 20·log10(|x|) evaluated in double precision, is above -160.
double smallestLevelAboveThreshold()
{
    const auto above = [] (double x) { return 20.0 * std::log10 (x) > -160.0; };
    auto x = 1.0e-8;

    if (above (x))
    {
        while (above (std::nextafter (x, 0.0)))
            x = std::nextafter (x, 0.0);
    }
    else
    {
        while (! above (x))
            x = std::nextafter (x, 1.0);
    }

    return x;
}

// Magnitudes around the level threshold: the first one above it and the next two up, every
// magnitude below it whose level computes to exactly -160 dB, the first one below those, and a
// spread further out.
std::vector<double> levelEdgeMagnitudes()
{
    const auto first = smallestLevelAboveThreshold();
    std::vector<double> values { first, std::nextafter (first, 1.0), std::nextafter (std::nextafter (first, 1.0), 1.0) };
    auto x = std::nextafter (first, 0.0);

    while (sameBits (20.0 * std::log10 (x), -160.0))
    {
        values.push_back (x);
        x = std::nextafter (x, 0.0);
    }

    values.push_back (x);

    for (int k = -40; k <= 40; ++k)
        values.push_back (1.0e-8 * (1.0 + k * 2.5e-9));

    return values;
}

// Pairs (a, b) whose ratio |a| / |b| is exactly 0.7 or 1.3: 7s/10s and 13s/10s for values s that
// keep both exact. Each is checked to divide to the literal exactly.
struct RatioPair
{
    double a, b, ratio;
};

std::vector<RatioPair> exactRatioPairs()
{
    std::vector<RatioPair> pairs;

    for (double scale : { 0.0625, 0.01171875, 0.0001220703125, 0.046875, 1.0 / 1024.0, 3.0 / 64.0 })
    {
        for (double sign : { 1.0, -1.0 })
        {
            pairs.push_back ({ sign * 7.0 * scale, 10.0 * scale, 0.7 });
            pairs.push_back ({ 13.0 * scale, sign * 10.0 * scale, 1.3 });
        }
    }

    return pairs;
}

//==================================================================================================
// Signals

// Quiet NaNs with different payloads and signs. When both channels of a sample are NaN they get
// the same one, so that which operand an addition returns can never matter.
const std::vector<double> nanValues { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                      doubleFromBits (0x7ff800000000beefULL), doubleFromBits (0xfff8000012345678ULL) };

// Ordinary audio at random levels, interleaved with runs of the values that stress the rules:
// matched channels, exact ratio edges, levels at the threshold, non-finite values, subnormals,
// huge values that overflow inside the sections, and zeros of either sign.
Stereo adversarialSignal (uint32_t seed, size_t length)
{
    Random random (seed);
    Stereo signal { std::vector<double> (length), std::vector<double> (length) };
    const auto levelEdges = levelEdgeMagnitudes();
    const auto ratios = exactRatioPairs();
    const std::vector<double> tiny { 4.9406564584124654e-324, -4.9406564584124654e-324, 2.2250738585072009e-308, -2.2250738585072009e-308,
                                     DBL_MIN, -DBL_MIN, std::nextafter (DBL_MIN, 1.0), 1.0e-310, -3.0e-320 };
    const std::vector<double> huge { 1.0e300, -1.0e300, DBL_MAX, -DBL_MAX, 1.0e308, 8.0e307 };

    size_t i = 0;

    while (i < length)
    {
        const auto kind = random.below (12);
        const auto run = std::min (length - i, 1 + random.below (kind < 4 ? 400 : 24));
        const auto level = std::pow (10.0, -9.0 * random.unit());

        for (size_t n = 0; n < run; ++n, ++i)
        {
            auto& l = signal.left[i];
            auto& r = signal.right[i];

            switch (kind)
            {
                case 0: case 1: case 2: case 3: // ordinary audio
                    l = level * random.uniform();
                    r = level * random.uniform();
                    break;
                case 4: // matched channels, same or opposite sign, or one ulp apart
                    l = level * random.uniform();
                    r = random.chance (0.3) ? -l : (random.chance (0.5) ? l : std::nextafter (l, random.uniform()));
                    break;
                case 5: // ratios of exactly 0.7 and 1.3, and one ulp inside or outside them
                {
                    const auto pair = random.pick (ratios);
                    l = random.chance (0.7) ? pair.a : std::nextafter (pair.a, random.uniform() * 10.0);
                    r = pair.b;

                    if (random.chance (0.5))
                        std::swap (l, r);
                    break;
                }
                case 6: // levels at the -160 dB threshold, with a matching other channel
                    l = random.pick (levelEdges) * (random.chance (0.5) ? 1.0 : -1.0);
                    r = random.chance (0.6) ? l : (random.chance (0.5) ? random.pick (levelEdges) : level * random.uniform());

                    if (random.chance (0.5))
                        std::swap (l, r);
                    break;
                case 7: // non-finite values
                {
                    const auto nan = random.pick (nanValues);
                    const std::vector<double> special { nan, infinity, -infinity, level * random.uniform() };
                    l = random.pick (special);
                    r = random.pick (special);
                    break;
                }
                case 8: // subnormals and the smallest normals
                    l = random.pick (tiny);
                    r = random.chance (0.5) ? random.pick (tiny) : level * random.uniform();
                    break;
                case 9: // huge values
                    l = random.pick (huge);
                    r = random.chance (0.5) ? random.pick (huge) : random.uniform();
                    break;
                case 10: // zeros of either sign
                    l = random.chance (0.5) ? 0.0 : -0.0;
                    r = random.chance (0.5) ? 0.0 : -0.0;
                    break;
                default: // one channel silent
                    l = level * random.uniform();
                    r = 0.0;

                    if (random.chance (0.5))
                        std::swap (l, r);
                    break;
            }
        }
    }

    return signal;
}

// Widths that change from sample to sample: held for a while, then ramping or jumping, with
// values outside the parameter's range too (the engine takes any finite width).
std::vector<double> changingWidths (uint32_t seed, size_t length)
{
    Random random (seed);
    std::vector<double> widths (length);
    auto width = random.unit();

    for (size_t i = 0; i < length; ++i)
    {
        if (random.chance (0.02))
            width = random.chance (0.9) ? random.unit() : 4.0 * random.uniform();
        else if (random.chance (0.1))
            width = std::clamp (width + 0.01 * random.uniform(), 0.0, 1.0);

        widths[i] = width;
    }

    return widths;
}

//==================================================================================================
// Running the fast engine and the reference side by side

template <typename Sample>
::testing::AssertionResult sameSamples (const std::vector<Sample>& actual, const std::vector<Sample>& expected, const char* channel)
{
    for (size_t i = 0; i < expected.size(); ++i)
        if (bitsOf (actual[i]) != bitsOf (expected[i]))
            return ::testing::AssertionFailure() << channel << " sample " << i << ": engine " << describe (actual[i]) << ", reference "
                                                 << describe (expected[i]);

    return ::testing::AssertionSuccess();
}

// How a block's channels are laid out in memory when the engine runs it.
enum class Routing
{
    separateOutputs, // outputs in their own arrays
    inPlace,         // each output over its own input, as the processor runs stereo
    monoInput,       // one input feeds both sides; the right output goes to its own array
    allInOne         // both inputs and both outputs on one array: the right output wins
};

const Routing allRoutings[] = { Routing::separateOutputs, Routing::inPlace, Routing::monoInput, Routing::allInOne };

// One engine and its reference, prepared at the same rate, fed the same blocks.
class EnginePair
{
public:
    explicit EnginePair (double rateToUse) : rate (rateToUse)
    {
        engine.prepare (rate);
        reference.prepare (rate);
    }

    // Runs one block through both, with the engine's block routine on samples of the given type
    // (the reference works on the samples widened to double, and its outputs are rounded back),
    // and compares the outputs and then the whole state.
    template <typename Sample>
    ::testing::AssertionResult run (bool duo, int colour, const Sample* left, const Sample* right, const double* widths, size_t length,
                                    Routing routing = Routing::inPlace)
    {
        const auto rightIn = routing == Routing::monoInput || routing == Routing::allInOne ? left : right;

        // The reference, one sample at a time, in place on its own copy (left, right).
        std::vector<double> referenceL (left, left + length), referenceR (rightIn, rightIn + length);
        reference.design (duo, colour, rate);

        for (size_t i = 0; i < length; ++i)
        {
            auto* outL = &referenceL[i];
            auto* outR = routing == Routing::allInOne ? &referenceL[i] : &referenceR[i];

            if (duo)
                reference.DoProcess (referenceL[i], referenceR[i], outL, outR, rate, widths[i]);
            else
                reference.wide2 (referenceL[i], referenceR[i], outL, outR, widths[i], rate);
        }

        const std::vector<Sample> expectedL (referenceL.begin(), referenceL.end()), expectedR (referenceR.begin(), referenceR.end());

        // The engine, with the channels laid out as asked.
        std::vector<Sample> channelL (left, left + length), channelR (rightIn, rightIn + length);
        std::vector<Sample> outputL (length, Sample (7)), outputR (length, Sample (7));
        const auto count = static_cast<int> (length);
        engine.designBlock (duo, colour, rate);

        const auto process = [&] (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR)
        {
            if (duo)
                engine.processDuoBlock (inL, inR, outL, outR, widths, count, rate);
            else
                engine.processStandardBlock (inL, inR, outL, outR, widths, count, rate);
        };

        switch (routing)
        {
            case Routing::separateOutputs: process (channelL.data(), channelR.data(), outputL.data(), outputR.data()); break;
            case Routing::inPlace: process (channelL.data(), channelR.data(), channelL.data(), channelR.data()); break;
            case Routing::monoInput: process (channelL.data(), channelL.data(), channelL.data(), outputR.data()); break;
            case Routing::allInOne: process (channelL.data(), channelL.data(), channelL.data(), channelL.data()); break;
        }

        const auto& resultL = routing == Routing::separateOutputs ? outputL : channelL;
        const auto& resultR = routing == Routing::separateOutputs || routing == Routing::monoInput ? outputR : channelR;

        if (routing == Routing::allInOne)
        {
            if (auto same = sameSamples (resultL, expectedL, "shared"); ! same)
                return same;
        }
        else
        {
            if (auto same = sameSamples (resultL, expectedL, "left"); ! same)
                return same;

            if (auto same = sameSamples (resultR, expectedR, "right"); ! same)
                return same;
        }

        return sameState (engine, reference);
    }

    ::testing::AssertionResult run (bool duo, int colour, const Stereo& signal, const std::vector<double>& widths, size_t start, size_t length,
                                    Routing routing = Routing::inPlace)
    {
        return run (duo, colour, signal.left.data() + start, signal.right.data() + start, widths.data() + start, length, routing);
    }

    double rate;
    CDSP engine;
    oracle::OracleEngine reference;
};

// Runs every test body on each instruction set the engine can choose.
class EngineDifferential : public VectorCodeTest
{
};

const double everyRate[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 40000.0, 40001.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
const size_t blockSizes[] = { 1, 2, 3, 64, 511, 4096 };
} // namespace

//==================================================================================================
// The engine's block routines

TEST_P (EngineDifferential, EveryRateAndBlockSizeMatchesTheReference)
{
    // Blocks of one size at every rate, with the mode and the colour changing between blocks and
    // the width changing within them, on adversarial signals.
    uint32_t seed = 5000;

    for (double rate : everyRate)
    {
        for (size_t blockSize : blockSizes)
        {
            ++seed;
            Random random (seed);
            const size_t length = std::max<size_t> (3 * blockSize, 3000);
            const auto signal = adversarialSignal (seed, length);
            const auto widths = changingWidths (seed, length);
            EnginePair pair (rate);

            for (size_t start = 0; start < length; start += blockSize)
            {
                const bool duo = random.chance (0.5);
                // Colours -1 and 3 lie outside the parameter's range: the corner selection's fallbacks.
                const auto colour = static_cast<int> (random.below (5)) - 1;
                const auto count = std::min (blockSize, length - start);

                ASSERT_TRUE (pair.run (duo, colour, signal, widths, start, count))
                    << context (seed) << ", rate " << rate << ", blocks of " << blockSize << ", block at " << start
                    << (duo ? ", DUO" : ", standard") << ", colour " << colour;
            }
        }
    }
}

TEST_P (EngineDifferential, WidthChangedInsideABlockTakesEffectAtThatSample)
{
    // One call of a block routine whose width steps from 0.1 to 0.9 at a known sample: the samples
    // before it are those of the same call at 0.1 throughout, the sample itself already differs,
    // and all of it equals the reference run sample by sample. The steps sit at the edges of the
    // routines' pipelines and of the standard mode's runs of 256 samples.
    constexpr double rate = 48000.0;
    constexpr int length = 3000;
    const int steps[] = { 0, 1, 2, 3, 4, 5, 6, 255, 256, 257, 1000, length - 2, length - 1 };
    uint32_t seed = 4000;

    for (bool duo : { false, true })
    {
        for (int step : steps)
        {
            ++seed;
            const std::string where = context (seed) + (duo ? ", DUO" : ", standard") + ", step at " + std::to_string (step);
            const auto warmUp = noiseStereo (seed, 3000, 0.5);
            const auto signal = noiseStereo (seed + 1000, length, 0.5);
            std::vector<double> constantWidths (length, 0.1), steppedWidths (length, 0.1);
            std::fill (steppedWidths.begin() + step, steppedWidths.end(), 0.9);

            // The DUO copies only show the width once the delay lines hold sound.
            EnginePair pair (rate);
            CDSP constant;
            constant.prepare (rate);
            ASSERT_TRUE (pair.run (duo, 1, warmUp, constantWidths, 0, warmUp.size())) << where;

            const auto run = [&] (CDSP& engine, const Stereo& input, const std::vector<double>& widths)
            {
                auto output = input;
                engine.designBlock (duo, 1, rate);

                if (duo)
                    engine.processDuoBlock (input.left.data(), input.right.data(), output.left.data(), output.right.data(), widths.data(), length, rate);
                else
                    engine.processStandardBlock (input.left.data(), input.right.data(), output.left.data(), output.right.data(), widths.data(), length, rate);

                return output;
            };

            run (constant, warmUp, constantWidths);
            const auto unchanged = run (constant, signal, constantWidths);
            CDSP stepped;
            stepped.prepare (rate);
            run (stepped, warmUp, constantWidths);
            const auto changed = run (stepped, signal, steppedWidths);

            for (int i = 0; i < step; ++i)
                ASSERT_TRUE (sameBits (changed.left[static_cast<size_t> (i)], unchanged.left[static_cast<size_t> (i)])
                             && sameBits (changed.right[static_cast<size_t> (i)], unchanged.right[static_cast<size_t> (i)]))
                    << where << ": sample " << i << " already saw the new width";

            const auto at = static_cast<size_t> (step);
            EXPECT_FALSE (sameBits (changed.left[at], unchanged.left[at]) && sameBits (changed.right[at], unchanged.right[at]))
                << where << ": the new width does not show at its sample";

            ASSERT_TRUE (pair.run (duo, 1, signal, steppedWidths, 0, signal.size())) << where;
        }
    }
}

TEST_P (EngineDifferential, LongRandomSignalsMatchTheReference)
{
    // Long runs of one mode (the follower, delay lines and filters travel far), in blocks of
    // random length.
    uint32_t seed = 5500;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (bool duo : { false, true })
        {
            ++seed;
            Random random (seed);
            const size_t length = 150000;
            const auto signal = adversarialSignal (seed, length);
            const auto widths = changingWidths (seed + 1, length);
            EnginePair pair (rate);
            size_t start = 0;

            while (start < length)
            {
                const auto count = std::min (length - start, 1 + random.below (random.chance (0.2) ? 9000 : 700));
                ASSERT_TRUE (pair.run (duo, 1, signal, widths, start, count))
                    << context (seed) << ", rate " << rate << (duo ? ", DUO" : ", standard") << ", block at " << start << " of " << count;
                start += count;
            }
        }
    }
}

TEST_P (EngineDifferential, LevelThresholdAndRatioEdgesMatchTheReference)
{
    // The two decisions of the level-match test, right at their edges: levels exactly at -160 dB
    // and one ulp either side, and ratios of exactly 0.7 and 1.3 and one ulp either side.
    const auto threshold = smallestLevelAboveThreshold();
    ASSERT_TRUE (20.0 * std::log10 (threshold) > -160.0);
    ASSERT_FALSE (20.0 * std::log10 (std::nextafter (threshold, 0.0)) > -160.0);

    const auto levelEdges = levelEdgeMagnitudes();
    ASSERT_GE (levelEdges.size(), 5u);
    ASSERT_TRUE (sameBits (20.0 * std::log10 (levelEdges[3]), -160.0)) << "a level of exactly -160 dB";

    std::vector<std::pair<double, double>> edgePairs;

    for (const auto& pair : exactRatioPairs())
    {
        ASSERT_TRUE (sameBits (std::fabs (pair.a) / std::fabs (pair.b), pair.ratio)) << describe (pair.a) << " / " << describe (pair.b);

        // The pair itself, and numerators one ulp either side (ratios just inside and just
        // outside the window).
        for (const auto a : { pair.a, std::nextafter (pair.a, infinity), std::nextafter (pair.a, -infinity) })
        {
            edgePairs.push_back ({ a, pair.b });
            edgePairs.push_back ({ pair.b, a });
        }
    }

    ASSERT_TRUE (std::any_of (edgePairs.begin(), edgePairs.end(), [] (const auto& p)
                              {
                                  const auto r = std::fabs (p.first) / std::fabs (p.second);
                                  return r > 0.7 && r < 0.70000001;
                              }))
        << "some ratio lies one step inside the window";

    for (const auto magnitude : levelEdges)
        for (const auto sign : { 1.0, -1.0 })
            for (const auto other : { magnitude, 1.1 * magnitude, 0.9e-8, 0.5 })
            {
                edgePairs.push_back ({ sign * magnitude, other });
                edgePairs.push_back ({ other, sign * magnitude });
            }

    // Each edge meets a fresh engine, whose follower is 0, so that even a decision that moves
    // the follower by a few ulps shows; then it comes again after a matched sample has set the
    // follower to 1, and once more after an unmatched one.
    uint32_t seed = 6000;

    for (double rate : { 8000.0, 44100.0, 96000.0 })
    {
        for (size_t blockSize : { static_cast<size_t> (1), static_cast<size_t> (2), static_cast<size_t> (511) })
        {
            ++seed;

            for (const auto& edge : edgePairs)
            {
                const Stereo signal { { edge.first, 0.25, edge.first, 0.3, edge.first }, { edge.second, 0.25, edge.second, -0.1, edge.second } };
                const auto widths = changingWidths (seed, signal.left.size());
                EnginePair pair (rate);

                for (size_t start = 0; start < signal.left.size(); start += blockSize)
                {
                    const auto count = std::min (blockSize, signal.left.size() - start);
                    ASSERT_TRUE (pair.run (false, 1, signal, widths, start, count))
                        << context (seed) << ", rate " << rate << ", blocks of " << blockSize << ", edge " << describe (edge.first) << " / "
                        << describe (edge.second) << ", block at " << start;
                }
            }
        }
    }
}

TEST_P (EngineDifferential, NonFiniteSubnormalAndHugeValuesMatchTheReference)
{
    // Every awkward value on either channel next to every other, in both modes: the outputs
    // (NaN payloads included) and the state, which the flush rule keeps finite.
    const std::vector<double> awkward { 0.0, -0.0, 4.9406564584124654e-324, -2.2250738585072009e-308, DBL_MIN, -DBL_MIN,
                                        std::nextafter (DBL_MIN, 0.0), 1.0e-310, 1.0e-8, 0.25, -0.7, DBL_MAX, -DBL_MAX, 1.0e300,
                                        infinity, -infinity, nanValues[0], nanValues[1], nanValues[2], nanValues[3] };
    uint32_t seed = 6500;

    for (double rate : { 32000.0, 48000.0, 192000.0 })
    {
        for (bool duo : { false, true })
        {
            ++seed;
            Random random (seed);
            Stereo signal;

            for (const auto a : awkward)
            {
                for (const auto b : awkward)
                {
                    const bool bothNaN = std::isnan (a) && std::isnan (b);
                    signal.append (a, bothNaN ? a : b);

                    for (int k = 0; k < 2; ++k)
                    {
                        const auto l = random.uniform();
                        signal.append (l, random.uniform());
                    }
                }
            }

            const auto widths = changingWidths (seed, signal.left.size());
            EnginePair pair (rate);

            for (size_t start = 0; start < signal.left.size(); start += 300)
            {
                const auto count = std::min<size_t> (300, signal.left.size() - start);
                ASSERT_TRUE (pair.run (duo, 0, signal, widths, start, count))
                    << context (seed) << ", rate " << rate << (duo ? ", DUO" : ", standard") << ", block at " << start;
            }
        }
    }
}

TEST_P (EngineDifferential, SilenceAtRestAndAfterSoundMatchesTheReference)
{
    // Digital silence straight after prepare, then sound that sets the follower, then silence
    // long enough (eight seconds) for every filter memory to decay to +0.0 while the follower is
    // still above zero, then sound again: the engine may take a shorter path for silence at rest, which must
    // give the same bits, including the sign of zero outputs at negative widths.
    uint32_t seed = 7000;

    for (double rate : { 8000.0, 22050.0 })
    {
        for (size_t blockSize : { static_cast<size_t> (1), static_cast<size_t> (64), static_cast<size_t> (4096) })
        {
            ++seed;
            Random random (seed);
            Stereo signal;
            const auto append = [&signal] (double l, double r) { signal.append (l, r); };

            for (int i = 0; i < 3000; ++i)
                append (random.chance (0.5) ? 0.0 : -0.0, random.chance (0.5) ? 0.0 : -0.0);

            for (int i = 0; i < 2000; ++i)
            {
                const auto x = 0.5 * random.uniform();
                append (x, i % 3 == 0 ? -x : x);
            }

            const auto restStart = signal.left.size();
            const auto restLength = static_cast<size_t> (8.0 * rate);

            for (size_t i = 0; i < restLength; ++i)
                append (random.chance (0.5) ? 0.0 : -0.0, random.chance (0.5) ? 0.0 : -0.0);

            for (int i = 0; i < 3000; ++i)
                append (random.uniform(), random.uniform());

            // A lone non-finite or tiny sample on one channel of a silent stretch is not silence.
            for (const auto& [at, value] : { std::pair<size_t, double> { 1000, nanValues[2] }, { 2000, infinity }, { 2500, 4.9e-324 } })
                signal.right[at] = value;

            auto widths = changingWidths (seed, signal.left.size());

            for (size_t i = restStart; i < restStart + restLength; i += 97)
                widths[i] = -2.0;

            EnginePair pair (rate);

            for (size_t start = 0; start < signal.left.size(); start += blockSize)
            {
                const auto count = std::min (blockSize, signal.left.size() - start);
                ASSERT_TRUE (pair.run (false, static_cast<int> (start / 5000 % 3), signal, widths, start, count))
                    << context (seed) << ", rate " << rate << ", blocks of " << blockSize << ", block at " << start;

                // Make sure the long silence really brought the filters to rest with the follower
                // still above zero (after the last block that holds only silence).
                const auto restEnd = restStart + restLength;

                if (start + count <= restEnd && start + count + blockSize > restEnd)
                {
                    for (int k : { 2, 3, 6, 7, 10, 11 })
                        ASSERT_EQ (bitsOf (pair.reference.sections[k].y1) | bitsOf (pair.reference.sections[k].x1), uint64_t { 0 }) << "section " << k;

                    ASSERT_GT (pair.reference.matchFollower, 0.0);
                }
            }
        }
    }
}

TEST_P (EngineDifferential, ChannelRoutingsMatchTheReference)
{
    // Outputs in their own arrays, in place, one input feeding both sides, and everything on one
    // array (the right output written last wins), in double and in float, in blocks that start and
    // end the engine's internal runs at odd places.
    uint32_t seed = 7500;

    for (const auto routing : allRoutings)
    {
        for (bool duo : { false, true })
        {
            ++seed;
            const size_t length = 12000;
            const auto signal = adversarialSignal (seed, length);
            const auto widths = changingWidths (seed, length);
            EnginePair pair (44100.0);
            size_t start = 0;

            const size_t counts[] = { 1, 255, 256, 257, 2, 1000, 3, 511, 4096, 5000 };

            // The same signal rounded to float, through the float block routines.
            EnginePair floatPair (44100.0);
            const std::vector<float> floatL (signal.left.begin(), signal.left.end()), floatR (signal.right.begin(), signal.right.end());

            for (auto count : counts)
            {
                count = std::min (count, length - start);
                ASSERT_TRUE (pair.run (duo, 2, signal, widths, start, count, routing))
                    << context (seed) << (duo ? ", DUO" : ", standard") << ", routing " << static_cast<int> (routing) << ", block at " << start;
                ASSERT_TRUE (floatPair.run (duo, 2, floatL.data() + start, floatR.data() + start, widths.data() + start, count, routing))
                    << context (seed) << (duo ? ", DUO" : ", standard") << ", float, routing " << static_cast<int> (routing) << ", block at " << start;
                start += count;
            }
        }
    }
}

TEST_P (EngineDifferential, PerSampleRoutinesMatchTheReference)
{
    // wide2 and DoProcess, one call per sample as the documented interface has them.
    uint32_t seed = 8000;

    for (double rate : { 40000.0, 44100.0 })
    {
        ++seed;
        Random random (seed);
        const size_t length = 20000;
        const auto signal = adversarialSignal (seed, length);
        CDSP engine;
        oracle::OracleEngine reference;
        engine.prepare (rate);
        reference.prepare (rate);

        bool duo = false;

        for (size_t i = 0; i < length; ++i)
        {
            if (i % 1000 == 0)
            {
                duo = random.chance (0.5);
                engine.designBlock (duo, static_cast<int> (i / 1000 % 3), rate);
                reference.design (duo, static_cast<int> (i / 1000 % 3), rate);
            }

            const auto width = random.unit();
            double outL = 0.0, outR = 0.0, expectedL = 0.0, expectedR = 0.0;

            if (duo)
            {
                engine.DoProcess (signal.left[i], signal.right[i], &outL, &outR, rate, width);
                reference.DoProcess (signal.left[i], signal.right[i], &expectedL, &expectedR, rate, width);
            }
            else
            {
                engine.wide2 (signal.left[i], signal.right[i], &outL, &outR, width, rate);
                reference.wide2 (signal.left[i], signal.right[i], &expectedL, &expectedR, width, rate);
            }

            ASSERT_TRUE (sameBits (outL, expectedL) && sameBits (outR, expectedR))
                << context (seed) << ", sample " << i << ": " << describe (outL) << " / " << describe (outR) << ", reference "
                << describe (expectedL) << " / " << describe (expectedR);
        }

        EXPECT_TRUE (sameState (engine, reference)) << context (seed);
    }
}

INSTANTIATE_TEST_SUITE_P (Codes, EngineDifferential, ::testing::ValuesIn (vectorCodesToTest()), vectorCodeTestName);
