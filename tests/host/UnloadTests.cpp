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
    long residentKiB = -1, heapInUseKiB = -1;
};

// The hosts' reports of each cycle:
// "cycle N: unloaded: yes, threads beyond the host's: T, resident: R KiB, heap in use: H KiB".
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
        cycle.heapInUseKiB = line.fromFirstOccurrenceOf ("heap in use: ", false, false).getLargeIntValue();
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

        // The first cycles fill the host's and the C library's own caches; over the last ten, a
        // cycle must leave nothing allocated behind. (The system's TLS library, which allocates its
        // tables at every load and never frees them, left 1.1 MiB here until the plug-in kept it.)
        const auto& settled = cycles[cycleCount - 11];
        const auto& last = cycles.back();
        std::cout << host.bundle.getFileName() << ": after cycle 1, " << cycleCount - 10 << " and " << cycleCount
                  << ": resident " << cycles.front().residentKiB << ", " << settled.residentKiB << ", " << last.residentKiB
                  << " KiB; heap in use " << cycles.front().heapInUseKiB << ", " << settled.heapInUseKiB << ", " << last.heapInUseKiB << " KiB\n";
        EXPECT_LE (last.heapInUseKiB - settled.heapInUseKiB, 64) << "the last ten cycles left memory allocated\n" << run.output;
    }
}
} // namespace
