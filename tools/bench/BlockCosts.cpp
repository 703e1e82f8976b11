// brovanta-bench --blocks: every case of BlockCases.cpp timed at every format, and the report.
#include "BlockCosts.h"

#include "BlockCases.h"
#include "BlockClock.h"
#include "CpuModel.h"
#include "Median.h"

#include "engine/CDSP.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace brovanta::bench
{
namespace
{
// No change may cost its block more than this many steady blocks, at this block size.
constexpr double targetRatio = 2.0;
constexpr int targetBlockSize = 512;

// One case at one format: the timed blocks of every repetition, in ticks with the clock's own
// reading cost taken off, and each repetition's change over steady.
struct Row
{
    BlockFormat format;
    size_t caseIndex;
    std::vector<double> changeTicks, steadyTicks, ratios;

    const char* name() const { return blockCases()[caseIndex].name; }
};

// A row's figures: median costs in nanoseconds and the median ratio.
struct Figures
{
    double steadyNs, changeNs, ratio;
};

std::string jsonString (const std::string& text)
{
    std::string quoted = "\"";

    for (auto c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';

        quoted += c;
    }

    return quoted + "\"";
}

std::string describe (const Row& row)
{
    return std::to_string (static_cast<int> (row.format.rate)) + " Hz, block " + std::to_string (row.format.blockSize) + ", " + row.name();
}
} // namespace

int reportBlockCosts (bool quick, bool json)
{
    const auto repetitions = quick ? 51 : 2001;
    const auto readingCost = blockClock::readingCost();
    const auto ticksPerSecond = blockClock::ticksPerSecond (quick ? 0.02 : 0.2);
    const auto cases = blockCases().size();

    std::vector<std::unique_ptr<BlockRig>> rigs;
    std::vector<Row> rows;

    for (const auto& format : blockFormats())
    {
        rigs.push_back (std::make_unique<BlockRig> (format));

        for (size_t c = 0; c < cases; ++c)
            rows.push_back ({ format, c, {}, {}, {} });
    }

    const auto ticksOf = [readingCost] (uint64_t ticks) { return ticks > readingCost ? static_cast<double> (ticks - readingCost) : 0.0; };

    // Every case of every format takes its turn in each repetition, change and steady block next
    // to each other (which goes first alternates), so that a machine getting busier or quieter
    // moves them all alike; the ratio is taken within the repetition. Repetition -1 is not kept:
    // it lets everything (allocator, parameters, code) settle once.
    for (int repetition = -1; repetition < repetitions; ++repetition)
    {
        for (size_t f = 0; f < rigs.size(); ++f)
        {
            for (size_t c = 0; c < cases; ++c)
            {
                auto& rig = *rigs[f];
                uint64_t change = 0, steady = 0;

                if (repetition % 2 == 0)
                {
                    change = rig.repeat (c, Timed::change);
                    steady = rig.repeat (c, Timed::steady);
                }
                else
                {
                    steady = rig.repeat (c, Timed::steady);
                    change = rig.repeat (c, Timed::change);
                }

                if (repetition < 0)
                    continue;

                auto& row = rows[f * cases + c];
                row.changeTicks.push_back (ticksOf (change));
                row.steadyTicks.push_back (ticksOf (steady));
                row.ratios.push_back (ticksOf (change) / std::max (ticksOf (steady), 1.0));
            }
        }

        if (! json && repetition % 100 == 0)
            std::fprintf (stderr, "\rmeasured %d of %d repetitions", repetition + 1, repetitions);
    }

    if (! json)
        std::fprintf (stderr, "\r%40s\r", "");

    const auto nanoseconds = [ticksPerSecond] (double ticks) { return ticks * 1.0e9 / ticksPerSecond; };
    std::vector<Figures> figures;
    const Row* worst = nullptr;
    double worstRatio = 0.0;

    for (const auto& row : rows)
    {
        figures.push_back ({ nanoseconds (median (row.steadyTicks)), nanoseconds (median (row.changeTicks)), median (row.ratios) });

        if (row.format.blockSize == targetBlockSize && figures.back().ratio > worstRatio)
        {
            worstRatio = figures.back().ratio;
            worst = &row;
        }
    }

    const auto met = worstRatio <= targetRatio;
    const auto worstCase = worst != nullptr ? describe (*worst) : std::string();
    const auto cpu = cpuModel();
    const auto* engineCode = CDSP::vectorCodeName (CDSP::vectorCodeInUse());

    if (json)
    {
        std::printf ("{\n  \"cpu\": %s,\n  \"engine_code\": %s,\n  \"clock\": %s,\n  \"ticks_per_second\": %.0f,\n  \"reading_cost_ticks\": %llu,\n",
                     jsonString (cpu).c_str(), jsonString (engineCode).c_str(), jsonString (blockClock::name()).c_str(), ticksPerSecond,
                     static_cast<unsigned long long> (readingCost));
        std::printf ("  \"unit\": \"ns per block, median; ratio = median of change / steady\",\n  \"repetitions\": %d,\n  \"warm_up_blocks\": %d,\n  \"blocks\": [\n",
                     repetitions, BlockRig::warmUpBlocks);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            std::printf ("    {\"rate\": %d, \"block\": %d, \"case\": %s, \"steady_ns\": %.1f, \"change_ns\": %.1f, \"ratio\": %.3f}%s\n",
                         static_cast<int> (row.format.rate), row.format.blockSize, jsonString (row.name()).c_str(), figures[i].steadyNs,
                         figures[i].changeNs, figures[i].ratio, i + 1 < rows.size() ? "," : "");
        }

        std::printf ("  ],\n  \"target\": {\"name\": \"change block / steady block at %d samples\", \"worst\": %.3f, \"limit\": %.3f, "
                     "\"kind\": \"at most\", \"worst_case\": %s, \"met\": %s}\n}\n",
                     targetBlockSize, worstRatio, targetRatio, jsonString (worstCase).c_str(), met ? "true" : "false");
        return 0;
    }

    std::printf ("CPU: %s\nEngine code: %s\n", cpu.c_str(), engineCode);
    std::printf ("Cost of one float processBlock call in ns (%s at %.3f GHz, %llu ticks of reading cost taken off), median of %d\n"
                 "repetitions; each repetition runs %d blocks of noise, makes the change and times the next block. Steady: the same\n"
                 "host call on a processor already set that way. Ratio: median over the repetitions of change / steady.\n\n",
                 blockClock::name(), ticksPerSecond * 1.0e-9, static_cast<unsigned long long> (readingCost), repetitions, BlockRig::warmUpBlocks);
    std::printf ("%6s %5s  %-42s %9s %9s %7s\n", "rate", "block", "change", "steady", "change", "ratio");

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        std::printf ("%6d %5d  %-42s %9.0f %9.0f %6.2fx\n", static_cast<int> (row.format.rate), row.format.blockSize, row.name(),
                     figures[i].steadyNs, figures[i].changeNs, figures[i].ratio);
    }

    std::printf ("\nTarget: no change block above %.0fx its steady block at %d samples: %s (worst %.2fx: %s)\n", targetRatio, targetBlockSize,
                 met ? "met" : "NOT MET", worstRatio, worstCase.c_str());
    return 0;
}
} // namespace brovanta::bench
