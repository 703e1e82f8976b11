// A host that scans plug-ins in its own process loads each binary, uses it and unloads it again,
// many times over a session. Each plain host (Xlib and the format's own headers) does that twenty
// times in one process with the built bundle: instance, audio, editor opened and closed, unload.
// The process must live on, the binary must really leave it (or stay, with a second load still
// working), no thread of the plug-in may be left behind, and memory must not grow from cycle to
// cycle.
#include "ChildPrograms.h"
#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

namespace
{
struct Cycle
{
    bool unloaded = false;
    int threadsLeft = -1;
    long residentKiB = -1;
};

// The hosts' reports of each cycle: "cycle N: unloaded: yes, threads beyond the host's: T, resident: R KiB".
std::vector<Cycle> cyclesReported (const juce::String& output)
{
    std::vector<Cycle> cycles;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith ("cycle "))
            continue;

        Cycle cycle;
        cycle.unloaded = line.contains ("unloaded: yes");
        cycle.threadsLeft = line.fromFirstOccurrenceOf ("threads beyond the host's: ", false, false).getIntValue();
        cycle.residentKiB = line.fromFirstOccurrenceOf ("resident: ", false, false).getLargeIntValue();
        cycles.push_back (cycle);
    }
    return cycles;
}

TEST (Unload, EachBundleLoadsAndUnloadsTwentyTimesInOneProcess)
{
    constexpr int cycleCount = 20;
    const struct
    {
        const char* program;
        juce::File bundle;
    } hosts[] = {
        { BROVANTA_PLAIN_VST3_HOST, brovanta::testing::vst3Bundle },
        { BROVANTA_PLAIN_LV2_HOST, brovanta::testing::lv2Bundle },
    };

    for (const auto& host : hosts)
    {
        SCOPED_TRACE (host.bundle.getFileName());
        const auto run = brovanta::testing::runToEnd (brovanta::testing::onOwnDisplay (brovanta::testing::arguments (
                                                          { host.program, host.bundle.getFullPathName(), "--cycles", juce::String (cycleCount) })),
                                                      300000);
        ASSERT_TRUE (run.succeeded()) << "exit code " << run.exitCode << "\n" << run.output;

        const auto cycles = cyclesReported (run.output);
        ASSERT_EQ ((int) cycles.size(), cycleCount) << run.output;
        EXPECT_TRUE (run.output.upToFirstOccurrenceOf ("cycle 1:", false, false).contains ("processed: yes")) << run.output;
        EXPECT_FALSE (run.output.contains ("processed: no")) << run.output;

        for (const auto& cycle : cycles)
        {
            // Whatever stays in the process must be nothing of ours that still runs.
            EXPECT_EQ (cycle.threadsLeft, 0) << run.output;
            EXPECT_TRUE (cycle.unloaded) << run.output;
        }

        // The first cycles fill the host's own caches (the X connection's, the C library's); after
        // them, a cycle must not leave memory behind.
        const auto growth = cycles.back().residentKiB - cycles[4].residentKiB;
        std::cout << host.bundle.getFileName() << ": resident after cycle 1 " << cycles.front().residentKiB << " KiB, after cycle 5 "
                  << cycles[4].residentKiB << " KiB, after cycle " << cycleCount << " " << cycles.back().residentKiB << " KiB\n";
        EXPECT_LE (growth, 1024) << "memory grew by " << growth << " KiB over the last " << cycleCount - 5 << " cycles\n" << run.output;
    }
}
} // namespace
