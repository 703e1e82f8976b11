// brovanta-bench --blocks: every case of BlockCases.cpp timed at every format, and the report.
#include "BlockCosts.h"

#include "BlockCases.h"
#include "BlockClock.h"
#include "CpuModel.h"
#include "HostThread.h"
#include "JsonText.h"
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

// The three blocks of a case, in the order they take turns (reversed every other repetition).
constexpr Timed timedBlocks[] = { Timed::change, Timed::steady, Timed::plain };

// One case at one format: the timed blocks of every repetition, in ticks with the clock's own
// reading cost taken off, and each repetition's change over steady and change over plain.
struct Row
{
    BlockFormat format;
    size_t caseIndex;
    std::vector<double> ticks[3]; // in the order of timedBlocks
    std::vector<double> overSteady, overPlain;

    const char* name() const { return blockCases()[caseIndex].name; }
};

// A row's figures: median costs in nanoseconds and the median ratios.
struct Figures
{
    double changeNs, steadyNs, plainNs, overSteady, overPlain;
};

// The worst ratio at the target's block size, and where.
struct Worst
{
    double ratio = 0.0;
    std::string where;

    void consider (double ratio_, const Row& row)
    {
        if (row.format.blockSize == targetBlockSize && ratio_ > ratio)
        {
            ratio = ratio_;
            where = std::to_string (static_cast<int> (row.format.rate)) + " Hz, block " + std::to_string (row.format.blockSize) + ", " + row.name();
        }
    }
};

} // namespace

int reportBlockCosts (bool quick, bool json)
{
    const auto repetitions = quick ? 51 : 2001;
    const auto readingCost = blockClock::readingCost();
    const auto ticksPerSecond = blockClock::ticksPerSecond (quick ? 0.02 : 0.2);
    const auto cases = blockCases().size();

    // The blocks run on one core and the host's calls on another, as in a host on a machine with
    // several cores (each thread kept on its core, so that neither moves between the calls and the
    // block). With a single core both share it.
    const auto cores = coresAvailable();
    const auto twoCores = cores.size() >= 2 && pinCurrentThreadToCore (cores[0]);
    auto hostOnOtherCore = twoCores;
    std::vector<std::unique_ptr<BlockRig>> rigs;
    std::vector<Row> rows;

    for (const auto& format : blockFormats())
    {
        rigs.push_back (std::make_unique<BlockRig> (format));

        if (twoCores)
            hostOnOtherCore = rigs.back()->host.pinToCore (cores[1]) && hostOnOtherCore;

        for (size_t c = 0; c < cases; ++c)
            rows.push_back ({ format, c, {}, {}, {} });
    }

    const auto ticksOf = [readingCost] (uint64_t ticks) { return ticks > readingCost ? static_cast<double> (ticks - readingCost) : 0.0; };

    // Every case of every format takes its turn in each repetition, its three blocks next to each
    // other, so that a machine getting busier or quieter moves them all alike; the ratios are
    // taken within the repetition. Repetition -1 is not kept: it lets everything (allocator,
    // parameters, code) settle once.
    for (int repetition = -1; repetition < repetitions; ++repetition)
    {
        for (size_t f = 0; f < rigs.size(); ++f)
        {
            for (size_t c = 0; c < cases; ++c)
            {
                double ticks[3] {};

                for (size_t turn = 0; turn < 3; ++turn)
                {
                    const auto t = repetition % 2 == 0 ? turn : 2 - turn;
                    ticks[t] = ticksOf (rigs[f]->repeat (c, timedBlocks[t]));
                }

                if (repetition < 0)
                    continue;

                auto& row = rows[f * cases + c];

                for (size_t t = 0; t < 3; ++t)
                    row.ticks[t].push_back (ticks[t]);

                row.overSteady.push_back (ticks[0] / std::max (ticks[1], 1.0));
                row.overPlain.push_back (ticks[0] / std::max (ticks[2], 1.0));
            }
        }

        if (! json && repetition % 100 == 0)
            std::fprintf (stderr, "\rmeasured %d of %d repetitions", repetition + 1, repetitions);
    }

    if (! json)
        std::fprintf (stderr, "\r%40s\r", "");

    const auto nanoseconds = [ticksPerSecond] (const std::vector<double>& ticks) { return median (ticks) * 1.0e9 / ticksPerSecond; };
    std::vector<Figures> figures;
    Worst worstOverSteady, worstOverPlain;

    for (const auto& row : rows)
    {
        figures.push_back ({ nanoseconds (row.ticks[0]), nanoseconds (row.ticks[1]), nanoseconds (row.ticks[2]), median (row.overSteady),
                             median (row.overPlain) });
        worstOverSteady.consider (figures.back().overSteady, row);
        worstOverPlain.consider (figures.back().overPlain, row);
    }

    const auto met = worstOverSteady.ratio <= targetRatio;
    const auto cpu = cpuModel();
    const auto* engineCode = CDSP::vectorCodeName (CDSP::vectorCodeInUse());
    const auto threads = hostOnOtherCore ? "blocks on core " + std::to_string (cores[0]) + ", host calls from a second thread on core " + std::to_string (cores[1])
                                         : std::string ("blocks and host calls on threads of their own, cores not fixed");

    if (json)
    {
        std::printf ("{\n  \"cpu\": %s,\n  \"engine_code\": %s,\n  \"threads\": %s,\n  \"clock\": %s,\n  \"ticks_per_second\": %.0f,\n"
                     "  \"reading_cost_ticks\": %llu,\n  \"unit\": \"ns per block, median; ratios: median of change / steady and change / plain\",\n"
                     "  \"repetitions\": %d,\n  \"warm_up_blocks\": %d,\n  \"blocks\": [\n",
                     jsonString (cpu).c_str(), jsonString (engineCode).c_str(), jsonString (threads).c_str(), jsonString (blockClock::name()).c_str(),
                     ticksPerSecond, static_cast<unsigned long long> (readingCost), repetitions, BlockRig::warmUpBlocks);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto& figure = figures[i];
            std::printf ("    {\"rate\": %d, \"block\": %d, \"case\": %s, \"plain_ns\": %.1f, \"steady_ns\": %.1f, \"change_ns\": %.1f, "
                         "\"change_over_steady\": %.3f, \"change_over_plain\": %.3f}%s\n",
                         static_cast<int> (row.format.rate), row.format.blockSize, jsonString (row.name()).c_str(), figure.plainNs, figure.steadyNs,
                         figure.changeNs, figure.overSteady, figure.overPlain, i + 1 < rows.size() ? "," : "");
        }

        std::printf ("  ],\n  \"target\": {\"name\": \"change block / steady block at %d samples\", \"worst\": %.3f, \"limit\": %.3f, "
                     "\"kind\": \"at most\", \"worst_case\": %s, \"met\": %s, \"worst_over_plain\": %.3f, \"worst_over_plain_case\": %s}\n}\n",
                     targetBlockSize, worstOverSteady.ratio, targetRatio, jsonString (worstOverSteady.where).c_str(), met ? "true" : "false",
                     worstOverPlain.ratio, jsonString (worstOverPlain.where).c_str());
        return 0;
    }

    std::printf ("CPU: %s\nEngine code: %s\nThreads: %s\n", cpu.c_str(), engineCode, threads.c_str());
    std::printf ("Cost of one float processBlock call in ns (%s at %.3f GHz, %llu ticks of reading cost taken off), median of %d\n"
                 "repetitions; each repetition runs %d blocks of noise, makes the change and times the next block. Steady: the same\n"
                 "host call on a processor already set that way; plain: no host call. Ratios: medians over the repetitions.\n\n",
                 blockClock::name(), ticksPerSecond * 1.0e-9, static_cast<unsigned long long> (readingCost), repetitions, BlockRig::warmUpBlocks);
    std::printf ("%6s %5s  %-42s %7s %7s %7s %9s %9s\n", "rate", "block", "change", "plain", "steady", "change", "/steady", "/plain");

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& figure = figures[i];
        std::printf ("%6d %5d  %-42s %7.0f %7.0f %7.0f %8.2fx %8.2fx\n", static_cast<int> (row.format.rate), row.format.blockSize, row.name(),
                     figure.plainNs, figure.steadyNs, figure.changeNs, figure.overSteady, figure.overPlain);
    }

    std::printf ("\nTarget: no change block above %.0fx its steady block at %d samples: %s (worst %.2fx: %s)\n", targetRatio, targetBlockSize,
                 met ? "met" : "NOT MET", worstOverSteady.ratio, worstOverSteady.where.c_str());
    std::printf ("Against a plain block, worst at %d samples: %.2fx (%s)\n", targetBlockSize, worstOverPlain.ratio, worstOverPlain.where.c_str());
    return 0;
}
} // namespace brovanta::bench
