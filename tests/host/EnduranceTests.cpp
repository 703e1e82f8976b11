// Endurance through the built bundle, as a long DAW session stresses it: many instances, many
// prepare cycles at changing rates and block sizes, and many editor openings while version checks
// are still in flight. Nothing may crash, leak (LeakSanitizer in the sanitizer build) or grow.
#include "HostedBundle.h"
#include "LocalVendorHost.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace hosting = brovanta::hosting;
namespace parameters = brovanta::parameters;
using brovanta::testing::vst3Bundle;

// Resident memory of this process, in bytes, once the allocator has handed its free pages back:
// what stays is memory in use, not pages the allocator keeps for later (every thread that ran a
// version check leaves such pages in an arena of its own).
size_t residentBytes()
{
    malloc_trim (0);
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (size_t) sysconf (_SC_PAGESIZE);
}

// Threads of this process that are still running.
int runningThreads()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("Threads:", 0) == 0)
            return std::stoi (line.substr (8));
    return 0;
}

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Memory may settle during the first rounds (allocator pools, caches); after that a leak of even
// a small object per round shows as steady growth.
void expectNoGrowth (size_t afterWarmUp, size_t atEnd, const char* what)
{
    if (sanitized())
        return; // the sanitizers' quarantine grows by design; LeakSanitizer checks leaks there

    const auto growth = atEnd > afterWarmUp ? atEnd - afterWarmUp : 0;
    EXPECT_LT (growth, (size_t) 4 * 1024 * 1024) << what << ": resident memory grew by " << growth << " bytes";
}

// A slow vendor server on 127.0.0.1: it accepts each version check and answers nothing, then
// hangs up after `holdMilliseconds`, so every check is still in flight when its editor closes and
// ends soon after.
class SlowServer
{
public:
    SlowServer (int port, int holdMilliseconds)
        : holdMs (holdMilliseconds)
    {
        listening = socket.createListener (port, "127.0.0.1");
        if (listening)
            thread = std::thread ([this]
                                  { run(); });
    }

    ~SlowServer()
    {
        stop.store (true);
        socket.close();
        if (thread.joinable())
            thread.join();
    }

    bool isListening() const { return listening; }
    int accepted() const { return connections.load(); }

    // Waits until `count` checks have arrived and all of them have been hung up; false after the
    // time-out.
    bool waitUntilAnswered (int count, int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (connections.load() < count || held.load() > 0)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep (10);
        }
        return true;
    }

private:
    struct Connection
    {
        std::unique_ptr<juce::StreamingSocket> socket;
        juce::uint32 acceptedAt;
    };

    void run()
    {
        std::vector<Connection> open;

        while (! stop.load())
        {
            if (socket.waitUntilReady (true, 10) == 1)
            {
                if (auto* client = socket.waitForNextConnection())
                {
                    open.push_back ({ std::unique_ptr<juce::StreamingSocket> (client), juce::Time::getMillisecondCounter() });
                    held.store ((int) open.size());
                    ++connections;
                }
            }

            const auto now = juce::Time::getMillisecondCounter();
            open.erase (std::remove_if (open.begin(), open.end(), [&] (const Connection& c)
                                        { return now - c.acceptedAt >= (juce::uint32) holdMs; }),
                        open.end());
            held.store ((int) open.size());
        }
    }

    const int holdMs;
    juce::StreamingSocket socket;
    bool listening = false;
    std::atomic<bool> stop{ false };
    std::atomic<int> connections{ 0 }, held{ 0 };
    std::thread thread;
};

} // namespace

TEST (Endurance, ThousandInstancesWithoutPrepare)
{
    size_t afterWarmUp = 0;

    for (int i = 0; i < 1000; ++i)
    {
        juce::String error;
        auto plugin = hosting::loadVst3 (vst3Bundle, 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error << " (instance " << i << ")";
        plugin.reset();

        if (i == 99)
            afterWarmUp = residentBytes();
    }

    expectNoGrowth (afterWarmUp, residentBytes(), "1000 instances");
}

TEST (Endurance, PrepareCyclesAtChangingRatesAndBlockSizes)
{
    juce::String error;
    auto plugin = hosting::loadVst3 (vst3Bundle, 48000.0, 8192, error);
    ASSERT_NE (plugin, nullptr) << error;
    hosting::setParameter (*plugin, parameters::width.name, 1.0f);

    const double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 40000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
    std::mt19937 rng (11);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    size_t afterWarmUp = 0;
    long nonFinite = 0;

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        const auto rate = rates[(size_t) cycle % std::size (rates)];
        plugin->releaseResources();
        plugin->prepareToPlay (rate, 8192);

        // Alternate the voicing and mode so both paths run at every rate.
        hosting::setParameter (*plugin, parameters::duo.name, (cycle / 2) % 2 == 0 ? 0.0f : 1.0f);
        hosting::setParameter (*plugin, parameters::colour.name, parameters::normalisedColour (cycle % 3));

        for (int block = 0; block < 6; ++block)
        {
            const auto size = block == 0 ? 0 : (int) (rng() % 8193u);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, size);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    view.setSample (c, i, noise (rng));

            plugin->processBlock (view, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    nonFinite += std::isfinite (view.getSample (c, i)) ? 0 : 1;
        }

        if (cycle == 19)
            afterWarmUp = residentBytes();
    }

    EXPECT_EQ (nonFinite, 0);
    expectNoGrowth (afterWarmUp, residentBytes(), "200 prepare cycles");
}

TEST (Endurance, EditorOpenedAndClosedWhileVersionChecksAreInFlight)
{
    // The bundle's vendor host is this machine (the test entry point makes sure); its port answers
    // slowly, as a stalled server would.
    SlowServer server (brovanta::testing::localVendorPort(), 200);
    ASSERT_TRUE (server.isListening()) << "port " << brovanta::testing::localVendorPort() << " of 127.0.0.1 is taken";

    juce::String error;
    auto plugin = hosting::loadVst3 (vst3Bundle, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    int editorsOpened = 0;
    const auto openAndClose = [&] (int showMilliseconds)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ++editorsOpened;
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (showMilliseconds);
    };

    // Memory is compared when no check is under way: a check holds its thread and its TLS state
    // until the server has hung up and the thread has ended. Every editor asks once. The threads
    // the first editor leaves for good (the framework's timer thread) count as idle.
    openAndClose (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    const auto threadsWithoutChecks = runningThreads();
    const auto residentBytesWhenIdle = [&]
    {
        EXPECT_TRUE (server.waitUntilAnswered (editorsOpened, 10000)) << server.accepted() << " checks from " << editorsOpened << " editors";
        for (int waited = 0; runningThreads() > threadsWithoutChecks && waited < 10000; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_LE (runningThreads(), threadsWithoutChecks) << "threads still running after their checks ended";
        return residentBytes();
    };

    size_t afterWarmUp = 0;
    for (int i = 0; i < 100; ++i)
    {
        openAndClose (i % 10 == 0 ? 120 : 10);

        if (i == 19)
            afterWarmUp = residentBytesWhenIdle();
    }

    expectNoGrowth (afterWarmUp, residentBytesWhenIdle(), "100 editor openings");

    // Instance and module go while the last checks are still waiting for an answer.
    for (int i = 0; i < 3; ++i)
        openAndClose (10);
    plugin.reset();
}
