// The processor's audio path against the literal reference engine in EngineOracle.h, to the bit:
// the float processBlock with the parameters a host sets, every block size and channel layout,
// disabled, unprepared and cleared buffers, and prepareToPlay. The engine's own behaviour is
// tested without JUCE in tests/engine.
#include "BitExact.h"
#include "EngineComparison.h"
#include "EngineOracle.h"
#include "ProcessorRig.h"
#include "Random.h"
#include "VectorCodes.h"

#include "engine/CDSP.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace brovanta::testing;

using Channels = std::vector<std::vector<float>>;

// The rig with the reference engine beside the processor, prepared for the same rate.
class ReferenceRig : public ProcessorRig
{
public:
    ReferenceRig (double rateToUse, int announcedBlockSize, bool monoLayout = false, bool prepare = true)
        : ProcessorRig (rateToUse, announcedBlockSize, monoLayout, prepare)
    {
        if (prepare)
            reference.prepare (rate);
    }

    // Runs channels through the processor's float processBlock and a copy through the reference's
    // float block; compares every channel bit for bit, then the engine state.
    ::testing::AssertionResult process (std::vector<std::vector<float>> channels, const oracle::BlockSettings& settings, float width)
    {
        const auto numSamples = static_cast<int> (channels.front().size());
        auto expected = channels;
        std::vector<float*> expectedPointers;

        for (auto& channel : expected)
            expectedPointers.push_back (channel.data());

        const auto ins = processor.getTotalNumInputChannels();
        const auto outs = processor.getTotalNumOutputChannels();
        reference.processBlock (expectedPointers.data(), ins, outs, numSamples, settings, width, rate);

        juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), numSamples);

        for (size_t c = 0; c < channels.size(); ++c)
            std::copy (channels[c].begin(), channels[c].end(), buffer.getWritePointer (static_cast<int> (c)));

        processor.processBlock (buffer, midi);

        for (size_t c = 0; c < channels.size(); ++c)
        {
            const auto* actual = buffer.getReadPointer (static_cast<int> (c));

            for (size_t i = 0; i < channels[c].size(); ++i)
                if (bitsOf (actual[i]) != bitsOf (expected[c][i]))
                    return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": processor " << describe (actual[i])
                                                         << ", reference " << describe (expected[c][i]) << ", input "
                                                         << describe (channels[c][i]);
        }

        return processor.dsp->isPrepared() ? sameState (*processor.dsp, reference) : ::testing::AssertionSuccess();
    }

    oracle::OracleEngine reference;
};

// Float samples from audio and from the values at the edges: quiet and signalling NaNs with
// payloads, infinities, float subnormals, the largest floats, levels next to -160 dB and exact
// ratio pairs. A sample that is NaN on both channels uses one NaN for both.
std::vector<std::vector<float>> adversarialFloats (Random& random, size_t numChannels, size_t length)
{
    const std::vector<float> nans { floatFromBits (0x7fc00000u), floatFromBits (0xffc00000u), floatFromBits (0x7fc0beefu),
                                    floatFromBits (0x7f800001u), floatFromBits (0xff812345u) };
    const std::vector<float> edges { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::denorm_min(), -1.0e-40f, FLT_MIN, FLT_MAX, -FLT_MAX,
                                     1.0e-8f, std::nextafter (1.0e-8f, 0.0f), std::nextafter (1.0e-8f, 1.0f), -1.0e-8f,
                                     0.4375f, 0.625f, 0.8125f, 7.0f / 1024.0f, 10.0f / 1024.0f, 13.0f / 1024.0f };

    std::vector<std::vector<float>> channels (numChannels, std::vector<float> (length));

    for (size_t i = 0; i < length; ++i)
    {
        const auto level = static_cast<float> (std::pow (10.0, -9.0 * random.unit()));
        const auto nan = random.pick (nans);
        const auto shared = static_cast<float> (random.uniform()) * level;

        for (auto& channel : channels)
        {
            const auto kind = random.below (20);
            channel[i] = kind < 12 ? static_cast<float> (random.uniform()) * level
                       : kind < 15 ? shared
                       : kind < 19 ? random.pick (edges)
                                   : nan;
        }
    }

    return channels;
}

// The same channels as a float buffer, and back.
juce::AudioBuffer<float> toBuffer (const Channels& channels)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels.front().size()));

    for (size_t c = 0; c < channels.size(); ++c)
        std::copy (channels[c].begin(), channels[c].end(), buffer.getWritePointer (static_cast<int> (c)));

    return buffer;
}

Channels fromBuffer (const juce::AudioBuffer<float>& buffer)
{
    Channels channels;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return channels;
}

// Runs every test body on each instruction set the engine can choose.
class ProcessorDifferential : public VectorCodeTest
{
};
} // namespace

//==================================================================================================
// The float processBlock against the reference, on every instruction set

TEST_P (ProcessorDifferential, FloatProcessBlockMatchesTheReferenceBlockByBlock)
{
    // Blocks of every awkward size (longer than announced too) with the parameters changed between
    // blocks (mode, colour, enable, width), on adversarial float samples including signalling NaNs.
    const int sizes[] = { 0, 1, 2, 3, 64, 511, 4096, 17, 256, 257, 1000 };
    uint32_t seed = 8500;

    for (double rate : { 8000.0, 40000.0, 40001.0, 44100.0, 96000.0, 384000.0 })
    {
        ++seed;
        Random random (seed);
        ReferenceRig rig (rate, 512);

        for (int block = 0; block < 40; ++block)
        {
            // The first two blocks are empty, in each mode: they still design the filters.
            const bool enable = block < 2 || random.chance (0.85);
            const bool duo = block < 2 ? block == 1 : random.chance (0.5);
            const oracle::BlockSettings settings { enable, duo, static_cast<int> (random.below (3)) };
            const auto width = rig.set (settings, static_cast<float> (random.unit()));
            const auto length = block < 2 ? size_t { 0 } : static_cast<size_t> (sizes[random.below (std::size (sizes))]);
            ASSERT_TRUE (rig.process (adversarialFloats (random, 2, length), settings, width))
                << context (seed) << ", rate " << rate << ", block " << block << " of " << length << (settings.enable ? "" : ", disabled")
                << (settings.duo ? ", DUO" : ", standard") << ", colour " << settings.colour;
        }
    }
}

TEST_P (ProcessorDifferential, OneSampleBlocksWithTheWidthChangedBeforeEachMatchTheReference)
{
    uint32_t seed = 8700;

    for (bool duo : { false, true })
    {
        ++seed;
        Random random (seed);
        ReferenceRig rig (48000.0, 1);

        for (int i = 0; i < 3000; ++i)
        {
            const oracle::BlockSettings settings { true, duo, 1 };
            const auto width = rig.set (settings, static_cast<float> (random.below (1001)) / 1000.0f);
            ASSERT_TRUE (rig.process (adversarialFloats (random, 2, 1), settings, width)) << context (seed) << ", sample " << i;
        }
    }
}

TEST_P (ProcessorDifferential, MonoLayoutAndUnpreparedProcessorMatchTheReference)
{
    uint32_t seed = 8800;

    // One channel in and out: nothing is processed, and the samples come back as a copy to
    // double and back leaves them (a signalling NaN comes back quiet), enabled or not.
    {
        ++seed;
        Random random (seed);
        ReferenceRig rig (48000.0, 512, true);

        for (int block = 0; block < 6; ++block)
        {
            const oracle::BlockSettings settings { block % 2 == 0, block % 3 == 0, 1 };
            const auto width = rig.set (settings, 0.8f);
            ASSERT_TRUE (rig.process (adversarialFloats (random, 1, 700), settings, width)) << context (seed) << ", block " << block;
        }
    }

    // Before prepareToPlay the audio passes through untouched, signalling NaNs included.
    {
        ++seed;
        Random random (seed);
        ReferenceRig rig (48000.0, 512, false, false);
        const oracle::BlockSettings settings { true, false, 0 };
        const auto width = rig.set (settings, 1.0f);
        ASSERT_TRUE (rig.process (adversarialFloats (random, 2, 900), settings, width)) << context (seed);
        EXPECT_EQ (rig.processor.dsp->delayLineL, nullptr);
    }
}

TEST_P (ProcessorDifferential, BuffersFlaggedAsClearedAreProcessedAsSilence)
{
    // A buffer flagged as cleared stands for silence, whatever its memory holds: processing
    // treats it as zeros and returns it no longer flagged (the DUO copies of earlier blocks keep
    // sounding), while a disabled block leaves it, flag and memory, exactly as it came.
    uint32_t seed = 8900;

    for (bool duo : { false, true })
    {
        ++seed;
        Random random (seed);
        ReferenceRig rig (44100.0, 512);
        const oracle::BlockSettings enabled { true, duo, 0 }, disabled { false, duo, 0 };
        const auto width = rig.set (enabled, 1.0f);

        // Sound first, so the DUO delay lines hold copies.
        ASSERT_TRUE (rig.process (adversarialFloats (random, 2, 3000), enabled, width)) << context (seed);

        for (bool staleMemory : { false, true })
        {
            juce::AudioBuffer<float> buffer (2, 800);
            auto* const heldPointer = buffer.getWritePointer (0);
            buffer.clear();

            // A pointer kept from before the clear can still write; the flag stays set.
            if (staleMemory)
                heldPointer[17] = 0.5f;

            ASSERT_TRUE (buffer.hasBeenCleared());

            rig.set (disabled, width);
            rig.processor.processBlock (buffer, rig.midi);
            EXPECT_TRUE (buffer.hasBeenCleared()) << context (seed);
            EXPECT_EQ (bitsOf (buffer.getReadPointer (0)[17]), bitsOf (staleMemory ? 0.5f : 0.0f)) << context (seed);

            rig.set (enabled, width);
            rig.processor.processBlock (buffer, rig.midi);
            EXPECT_FALSE (buffer.hasBeenCleared()) << context (seed);

            std::vector<std::vector<float>> expected (2, std::vector<float> (800, 0.0f));
            float* pointers[] = { expected[0].data(), expected[1].data() };
            rig.reference.processBlock (pointers, 2, 2, 800, enabled, width, rig.rate);

            bool anySound = false;

            for (int c = 0; c < 2; ++c)
            {
                for (size_t i = 0; i < 800; ++i)
                {
                    const auto actual = buffer.getReadPointer (c)[i];
                    ASSERT_EQ (bitsOf (actual), bitsOf (expected[static_cast<size_t> (c)][i]))
                        << context (seed) << (duo ? ", DUO" : ", standard") << ", channel " << c << ", sample " << i << ": "
                        << describe (actual);
                    anySound = anySound || std::fabs (actual) > 0.0f;
                }
            }

            EXPECT_TRUE (anySound) << context (seed) << ": the tails of the earlier sound are heard in the cleared block";
            ASSERT_TRUE (sameState (*rig.processor.dsp, rig.reference)) << context (seed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Codes, ProcessorDifferential, ::testing::ValuesIn (vectorCodesToTest()), vectorCodeTestName);

//==================================================================================================
// Blocks the engine must not touch, and prepareToPlay

TEST (EngineProcessor, DisabledOrUnpreparedBlocksPassUntouchedOnBothEntries)
{
    // Disabled after sound (the engine keeps its state) or never prepared (no engine to run): the
    // float and the double entry give the samples back exactly, awkward values included (a
    // signalling NaN comes back quiet from the float entry, as a copy to double and back leaves
    // it), and nothing in the engine moves.
    const struct
    {
        const char* name;
        bool prepare, enable;
    } cases[] = { { "disabled", true, false }, { "unprepared", false, true } };

    uint32_t seed = 2500;

    for (const auto& c : cases)
    {
        for (bool duo : { false, true })
        {
            ++seed;
            const std::string context = std::string (c.name) + (duo ? ", DUO" : ", standard") + ", seed " + std::to_string (seed);
            Random random (seed);
            ReferenceRig rig (44100.0, 512, false, c.prepare);

            if (c.prepare)
            {
                const oracle::BlockSettings enabled { true, duo, 1 };
                ASSERT_TRUE (rig.process (adversarialFloats (random, 2, 3000), enabled, rig.set (enabled, 0.7f))) << context;
            }

            const EngineSnapshot before (*rig.processor.dsp);
            const oracle::BlockSettings settings { c.enable, duo, 2 };
            const auto width = rig.set (settings, 1.0f);

            // The float entry, against the reference's block (which also quiets signalling NaNs).
            const auto input = adversarialFloats (random, 2, 700);
            EXPECT_TRUE (rig.process (input, settings, width)) << context << ", float entry";

            // The double entry returns every bit as it came.
            juce::AudioBuffer<double> buffer (2, 700);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 700; ++i)
                    buffer.setSample (ch, i, static_cast<double> (input[static_cast<size_t> (ch)][static_cast<size_t> (i)]));

            const juce::AudioBuffer<double> doubleInput (buffer);
            rig.processor.processBlock (buffer, rig.midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 700; ++i)
                    ASSERT_TRUE (sameBits (buffer.getSample (ch, i), doubleInput.getSample (ch, i))) << context << ", double entry, sample " << i;

            EXPECT_TRUE (EngineSnapshot (*rig.processor.dsp).sameEverything (before)) << context;
            EXPECT_EQ (rig.processor.dsp->isPrepared(), c.prepare) << context;
        }
    }
}

TEST (EngineProcessor, PrepareToPlayResetsTheEngine)
{
    // After sound in both modes, prepareToPlay (at the same rate or another) leaves the engine as
    // a fresh one, and the processor then sounds exactly like a new instance.
    const struct
    {
        double firstRate, secondRate;
    } cases[] = { { 48000.0, 48000.0 }, { 44100.0, 96000.0 } };

    uint32_t seed = 2900;

    for (const auto& c : cases)
    {
        ++seed;
        const std::string context = "seed " + std::to_string (seed) + ", " + describe (c.firstRate) + " then " + describe (c.secondRate);
        Random random (seed);
        ProcessorRig rig (c.firstRate, 512);

        rig.set ({ true, true, 1 }, 0.7f);
        auto duoBlock = toBuffer (adversarialFloats (random, 2, 4000));
        rig.process (duoBlock);
        rig.set ({ true, false, 1 }, 0.7f);
        auto standardBlock = toBuffer (adversarialFloats (random, 2, 500));
        rig.process (standardBlock);
        ASSERT_NE (rig.processor.dsp->matchFollower, 0.0) << context;

        rig.processor.setRateAndBufferSizeDetails (c.secondRate, 512);
        rig.processor.prepareToPlay (c.secondRate, 512);

        oracle::OracleEngine fresh;
        fresh.prepare (c.secondRate);
        EXPECT_TRUE (sameState (*rig.processor.dsp, fresh)) << context;

        ProcessorRig newInstance (c.secondRate, 512);

        for (bool duo : { true, false })
        {
            rig.set ({ true, duo, 0 }, 0.9f);
            newInstance.set ({ true, duo, 0 }, 0.9f);
            const auto input = adversarialFloats (random, 2, 3000);
            auto buffer = toBuffer (input);
            auto newBuffer = toBuffer (input);
            rig.process (buffer);
            newInstance.process (newBuffer);

            const auto output = fromBuffer (buffer), newOutput = fromBuffer (newBuffer);

            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < output[ch].size(); ++i)
                    ASSERT_TRUE (sameBits (output[ch][i], newOutput[ch][i])) << context << (duo ? ", DUO" : ", standard") << ", channel " << ch << ", sample " << i;
        }
    }
}
