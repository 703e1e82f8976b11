// Endurance through the built bundle, as a long DAW session stresses it: many instances, many
// prepare cycles at changing rates and block sizes, and many editor openings while version checks
// are still in flight. Nothing may crash, leak (LeakSanitizer in the sanitizer build) or grow.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <thread>

namespace
{
namespace hosting = brovanta::hosting;

const juce::File bundle { BROVANTA_VST3_BUNDLE };

// Resident memory of this process, in bytes.
size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (size_t) sysconf (_SC_PAGESIZE);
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

// A server that accepts connections and never answers, so version checks stay in flight until
// their own time-out. Runs on the vendor host's port when that host is a local address.
class SilentServer
{
public:
    explicit SilentServer (int port)
    {
        if (port > 0 && socket.createListener (port, "127.0.0.1"))
            thread = std::thread ([this] { run(); });
    }

    ~SilentServer()
    {
        stop.store (true);
        socket.close();
        if (thread.joinable())
            thread.join();
    }

    int accepted() const { return connections.load(); }

private:
    void run()
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;
        while (! stop.load() && held.size() < 1000)
        {
            if (socket.waitUntilReady (true, 50) != 1)
                continue;
            if (auto* client = socket.waitForNextConnection())
            {
                held.emplace_back (client);
                ++connections;
            }
        }
    }

    juce::StreamingSocket socket;
    std::atomic<bool> stop { false };
    std::atomic<int> connections { 0 };
    std::thread thread;
};

int localVendorPort()
{
    const juce::String host (BROVANTA_VENDOR_HOST);
    if (host.startsWith ("127.0.0.1:"))
        return host.fromFirstOccurrenceOf (":", false, false).getIntValue();
    return 0;
}
} // namespace

TEST (Endurance, ThousandInstancesWithoutPrepare)
{
    size_t afterWarmUp = 0;

    for (int i = 0; i < 1000; ++i)
    {
        juce::String error;
        auto plugin = hosting::loadVst3 (bundle, 48000.0, 512, error);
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
    auto plugin = hosting::loadVst3 (bundle, 48000.0, 8192, error);
    ASSERT_NE (plugin, nullptr) << error;
    hosting::setParameter (*plugin, "Wide", 1.0f);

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
        hosting::setParameter (*plugin, "Duo", (cycle / 2) % 2 == 0 ? 0.0f : 1.0f);
        hosting::setParameter (*plugin, "Color", (float) (cycle % 3) * 0.5f);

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
    SilentServer server (localVendorPort());

    juce::String error;
    auto plugin = hosting::loadVst3 (bundle, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    size_t afterWarmUp = 0;
    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (i % 10 == 0 ? 120 : 10);
        editor.reset();

        if (i == 19)
            afterWarmUp = residentBytes();
    }

    expectNoGrowth (afterWarmUp, residentBytes(), "100 editor openings");

    // With the vendor host on this machine, every editor really had its check in flight.
    if (localVendorPort() > 0)
    {
        EXPECT_GE (server.accepted(), 50);
    }

    // Instance and module go while the last checks may still be waiting for their time-out.
    plugin.reset();
}
