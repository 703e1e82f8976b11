// The blocks brovanta-bench --blocks times (tools/bench/BlockCases): every block a repetition runs
// is the block its case describes. The output of each block, warm-up and timed, and the engine's
// state after the repetition are held bit for bit against the reference engine given the history
// the case stands for: the warm-up blocks in the settings before the change (at the other rate,
// for a rate change), then the change, then the timed block in the settings after; a steady
// block's history has the settings after throughout and no prepareToPlay. A timed block that is not
// the first after its change, warm-up blocks run after prepareToPlay, or a steady block that meets
// the change would all show.
#include "BlockCases.h"

#include "BitExact.h"
#include "EngineComparison.h"
#include "EngineOracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace brovanta::bench;
using brovanta::testing::bitsOf;
using brovanta::testing::describe;
using brovanta::testing::EngineSnapshot;
using brovanta::testing::sameState;

// Every block of a repetition: two channels of samples each.
using Blocks = std::vector<std::vector<std::vector<float>>>;

// Records the blocks a rig's repetitions run, as processBlock left them.
void record (BlockRig& rig, Blocks& blocks)
{
    rig.onBlockProcessed = [&blocks] (const juce::AudioBuffer<float>& buffer)
    {
        std::vector<std::vector<float>> block;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            block.emplace_back (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples());

        blocks.push_back (block);
    };
}

// The reference engine beside a rig: fed the history a repetition stands for, it gives the blocks
// the repetition must produce. It keeps its state from one repetition to the next, as the rig does.
class ReferenceHistory
{
public:
    ReferenceHistory (const BlockFormat& formatToUse, const BlockRig& rigToFollow) : format (formatToUse), rig (rigToFollow)
    {
        prepare (format.rate);
    }

    Blocks blocksOf (const BlockCase& blockCase, Timed timed)
    {
        const auto changing = timed == Timed::change;
        const auto rateBefore = changing && blockCase.change == Change::sampleRate ? otherRate (format.rate) : format.rate;

        if (! juce::exactlyEqual (rateBefore, rate))
            prepare (rateBefore);

        Blocks blocks;

        for (int block = 0; block < BlockRig::warmUpBlocks; ++block)
            blocks.push_back (process (block, changing ? blockCase.before : blockCase.after));

        if (changing && (blockCase.change == Change::prepare || blockCase.change == Change::sampleRate))
            prepare (format.rate);

        blocks.push_back (process (BlockRig::warmUpBlocks, blockCase.after));
        return blocks;
    }

    oracle::OracleEngine engine;

private:
    void prepare (double rateToUse)
    {
        engine.prepare (rateToUse);
        rate = rateToUse;
    }

    std::vector<std::vector<float>> process (int index, const Settings& settings)
    {
        const auto start = static_cast<size_t> (index * format.blockSize);
        const auto end = start + static_cast<size_t> (format.blockSize);
        std::vector<std::vector<float>> block { { rig.inputLeft().begin() + static_cast<long> (start), rig.inputLeft().begin() + static_cast<long> (end) },
                                                { rig.inputRight().begin() + static_cast<long> (start), rig.inputRight().begin() + static_cast<long> (end) } };
        float* channels[] = { block[0].data(), block[1].data() };

        // The width as the parameter holds it after the host has set it.
        auto& widthParameter = *rig.processor.mainParam;
        const auto width = widthParameter.convertFrom0to1 (widthParameter.convertTo0to1 (settings.width));

        engine.processBlock (channels, 2, 2, format.blockSize, { settings.enable, settings.duo, settings.colour }, width, rate);
        return block;
    }

    BlockFormat format;
    const BlockRig& rig;
    double rate = 0.0;
};

::testing::AssertionResult sameBlocks (const Blocks& actual, const Blocks& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " blocks ran, the case stands for " << expected.size();

    for (size_t block = 0; block < actual.size(); ++block)
        for (size_t channel = 0; channel < actual[block].size(); ++channel)
            for (size_t i = 0; i < actual[block][channel].size(); ++i)
                if (bitsOf (actual[block][channel][i]) != bitsOf (expected[block][channel][i]))
                    return ::testing::AssertionFailure() << "block " << block << " (the timed one is " << BlockRig::warmUpBlocks << "), channel " << channel
                                                         << ", sample " << i << ": processor " << describe (actual[block][channel][i])
                                                         << ", reference " << describe (expected[block][channel][i]);

    return ::testing::AssertionSuccess();
}

std::string nameOf (const BlockFormat& format, const BlockCase& blockCase, Timed timed)
{
    return std::to_string (static_cast<int> (format.rate)) + " Hz, block " + std::to_string (format.blockSize) + ", " + blockCase.name
           + (timed == Timed::change ? ", change" : timed == Timed::steady ? ", steady" : ", plain");
}

// As the benchmark drives it: one rig per format, every case's change, steady and plain repetitions
// in turn, twice round (the second time in reverse), each repetition starting where the last left off.
TEST (BlockBenchCases, EveryRepetitionRunsTheHistoryItsCaseStandsFor)
{
    for (const auto& format : blockFormats())
    {
        BlockRig rig (format);
        ReferenceHistory reference (format, rig);
        Blocks blocks;
        record (rig, blocks);

        for (int round = 0; round < 2; ++round)
        {
            for (size_t c = 0; c < blockCases().size(); ++c)
            {
                for (auto timed : round == 0 ? std::vector<Timed> { Timed::change, Timed::steady, Timed::plain }
                                             : std::vector<Timed> { Timed::plain, Timed::steady, Timed::change })
                {
                    SCOPED_TRACE (nameOf (format, blockCases()[c], timed) + ", round " + std::to_string (round + 1));
                    blocks.clear();
                    rig.repeat (c, timed);
                    ASSERT_TRUE (sameBlocks (blocks, reference.blocksOf (blockCases()[c], timed)));
                    ASSERT_TRUE (sameState (*rig.processor.dsp, reference.engine));
                }
            }
        }
    }
}

// A case whose change block saw the same history as its steady block would time no change at all.
// Two rigs play the same steady repetitions long enough for DUO's delayed copies to come through
// (four repetitions: 39 ms at 64 samples), then one times the change and the other the steady
// block. (A DUO block of 64 samples after prepareToPlay can sound like a steady one; the engine's
// state tells them apart.)
TEST (BlockBenchCases, EveryChangeShowsInTheBlocksOrTheEngine)
{
    for (const auto& format : blockFormats())
    {
        for (size_t c = 0; c < blockCases().size(); ++c)
        {
            SCOPED_TRACE (nameOf (format, blockCases()[c], Timed::change));
            BlockRig changeRig (format), steadyRig (format);

            for (int repetition = 0; repetition < 4; ++repetition)
            {
                changeRig.repeat (c, Timed::steady);
                steadyRig.repeat (c, Timed::steady);
            }

            Blocks change, steady;
            record (changeRig, change);
            changeRig.repeat (c, Timed::change);
            record (steadyRig, steady);
            steadyRig.repeat (c, Timed::steady);

            EXPECT_TRUE (change != steady || ! EngineSnapshot (*changeRig.processor.dsp).sameEverything (EngineSnapshot (*steadyRig.processor.dsp)));
        }
    }
}
} // namespace
