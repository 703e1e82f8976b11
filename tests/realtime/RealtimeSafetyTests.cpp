// The audio thread's rules, checked on the built bundles: while a host's audio thread is inside
// the plug-in's process call, nothing of ours allocates, releases memory, touches a file or a
// stream, sleeps, waits or takes a lock. The guard (RealtimeGuard.h) records every such C library
// call made on a thread inside a marked process call, with its backtrace; the session below does
// to the plug-in what a DAW session does, with the editor open and the message thread busy beside
// the audio thread, in both formats.
//
// A recorded call is the plug-in's when the innermost frame outside the C and C++ runtimes lies in
// the plug-in's binary; frames of the host (JUCE's hosting, this program) are the host's business.
// Of the plug-in's calls, those made by the framework's own plug-in wrapper are allowed by name,
// each with its reason; any other fails the test with its backtrace.
#include "RealtimeGuard.h"

#include "EditorOnScreen.h"
#include "HostedBundle.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

namespace
{
namespace hosting = brovanta::hosting;
namespace parameters = brovanta::parameters;
namespace realtime = brovanta::realtime;
using realtime::Breach;

// A call the framework's plug-in wrapper makes on the audio thread, with the reason it is allowed:
// the function that makes it (part of the name the backtrace gives it), the function that called
// that one, where it matters, and a frame the call must pass through, where it matters.
struct AllowedCall
{
    Breach breach;
    const char* madeBy;
    const char* calledFrom; // or null
    const char* through;    // or null
    const char* reason;
};

// Within the block size the host announced.
const AllowedCall allowedFrameworkCalls[] = {
    { Breach::lock, "juce::JuceVST3Component::processAudio<", nullptr, nullptr,
      "JUCE's VST3 client holds the processor's callback lock (AudioProcessor::getCallbackLock) around every "
      "block, so that suspendProcessing and the host's state calls can wait for a block to end; it is free "
      "unless the message thread holds it for one of those" },
    { Breach::lock, "juce::lv2_client::LV2PluginInstance::run(", nullptr, nullptr,
      "JUCE's LV2 client holds the processor's callback lock around every block, for the same reason" },
    { Breach::lock, "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(", "juce::setValueAndNotifyIfChanged(", nullptr,
      "JUCE's VST3 client applies the host's automation at the start of a block, and setting a parameter "
      "locks its list of listeners (and the processor's) while it tells them; free unless the message thread "
      "is adding or removing a listener" },
    { Breach::lock, "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(", "juce::lv2_client::LV2PluginInstance::run(", nullptr,
      "JUCE's LV2 client applies the host's automation events in the same way" },
    { Breach::allocation, "juce::setValueAndNotifyIfChanged(", nullptr, "__tls_get_addr",
      "the dynamic loader allocates a thread's share of the plug-in's thread-local storage the first time the "
      "thread touches it (JUCE's VST3 client reads a thread_local flag on this path): once for each audio thread" },
};

// Only when the host hands over a block longer than it announced (which both formats forbid).
const AllowedCall allowedFrameworkCallsForLongerBlocks[] = {
    { Breach::allocation, "juce::ClientBufferMapper::prepare(", nullptr, nullptr,
      "JUCE's VST3 client grows its channel buffers to a block longer than the host announced, instead of "
      "writing past their end" },
    { Breach::release, "juce::ClientBufferMapper::prepare(", nullptr, nullptr, "the buffers it grows from are released" },
    { Breach::allocation, "juce::lv2_client::LV2PluginInstance::run(", nullptr, nullptr,
      "JUCE's LV2 client grows its processing buffer to a block longer than the host's maximum block length" },
    { Breach::release, "juce::lv2_client::LV2PluginInstance::run(", nullptr, nullptr, "the buffer it grows from is released" },
};

// Frames that only pass a call on: the runtimes, and the framework's own lock primitive, whose
// caller is the one that decided to lock.
bool passesCallsOn (const realtime::Frame& frame)
{
    static const char* const runtimes[] = { "/libc.so", "/libstdc++.so", "/libgcc_s.so", "/libm.so", "/ld-linux" };

    for (auto* runtime : runtimes)
        if (frame.binary.find (runtime) != std::string::npos)
            return true;

    return frame.function.rfind ("juce::CriticalSection::", 0) == 0;
}

// One recorded call, resolved, with the frame that made it.
struct Finding
{
    realtime::Call call;
    std::vector<realtime::Frame> frames;
    size_t culprit = 0; // index into frames
    const AllowedCall* allowedAs = nullptr;

    const realtime::Frame& madeBy() const { return frames[culprit]; }

    bool matches (const AllowedCall& allowed) const
    {
        const auto contains = [] (const realtime::Frame& frame, const char* text)
        { return frame.function.find (text) != std::string::npos; };

        return allowed.breach == call.breach && contains (madeBy(), allowed.madeBy) && (allowed.calledFrom == nullptr || (culprit + 1 < frames.size() && contains (frames[culprit + 1], allowed.calledFrom))) && (allowed.through == nullptr || std::any_of (frames.begin(), frames.begin() + (long) culprit, [&] (const auto& f)
                                                                                                                                                                                                                                                             { return contains (f, allowed.through); }));
    }

    std::string describe() const
    {
        std::ostringstream text;
        text << realtime::nameOf (call.breach) << " (" << call.function << ", " << call.times << " times) made by "
             << madeBy().function << "\n"
             << realtime::describe (frames);
        return text.str();
    }
};

// The recorded calls that code in `binary` (a path, or the start of one) made, each with the
// first of the allowed calls it matches.
template <typename AllowedCalls>
std::vector<Finding> callsMadeBy (const realtime::Recording& recording, const std::string& binary, const AllowedCalls& allowedCalls)
{
    std::vector<Finding> found;

    for (const auto& call : recording.calls)
    {
        Finding finding{ call, realtime::resolve (call.backtrace) };

        while (finding.culprit < finding.frames.size() && passesCallsOn (finding.frames[finding.culprit]))
            ++finding.culprit;

        if (finding.culprit == finding.frames.size() || finding.madeBy().binary.rfind (binary, 0) != 0)
            continue;

        for (const auto& allowed : allowedCalls)
            if (finding.allowedAs == nullptr && finding.matches (allowed))
                finding.allowedAs = &allowed;

        found.push_back (std::move (finding));
    }

    return found;
}

template <typename AllowedCalls>
void expectNothingButAllowedCalls (const realtime::Recording& recording, const std::string& binary, const AllowedCalls& allowedCalls)
{
    ASSERT_GT (recording.processCalls, 0u) << "the session marked no process calls";
    EXPECT_EQ (recording.callsNotKept, 0u);

    size_t allowed = 0;

    for (const auto& finding : callsMadeBy (recording, binary, allowedCalls))
    {
        if (finding.allowedAs != nullptr)
            ++allowed;
        else
            ADD_FAILURE() << "on the audio thread, inside the plug-in's process call: " << finding.describe();
    }

    std::cout << "[  GUARD   ] " << recording.processCalls << " process calls; " << recording.calls.size()
              << " different C library calls inside them, " << allowed << " of them the framework wrapper's allowed calls"
              << std::endl;
}

//==============================================================================
// A DAW session on one plug-in: the audio thread runs blocks of every size while the message
// thread changes every parameter, switches bypass, loads saved state and drags in the open editor.

struct Session
{
    bool withEditor = true;
    int secondsPerRate = 1;
};

// What the guard recorded in a session: the blocks within the announced size, and the blocks a
// host that breaks its promise hands over, longer than it announced.
struct SessionRecordings
{
    realtime::Recording withinAnnouncedSize, longerThanAnnounced;
};

void append (realtime::Recording& all, realtime::Recording part)
{
    all.processCalls += part.processCalls;
    all.callsNotKept += part.callsNotKept;
    all.calls.insert (all.calls.end(), part.calls.begin(), part.calls.end());
}

// The host's blocks, 1 to 512 samples, and those of a host that goes beyond the 512 it announced.
constexpr int announcedBlockSize = 512;
const int blockSizes[] = { 1, 7, 64, 100, 512, 333, 2, 512 };
const int blockSizesLongerThanAnnounced[] = { 1000, 4096, 512, 4096 };

template <size_t numSizes>
void runAudioThread (juce::AudioProcessor& plugin, std::atomic<bool>& keepRunning, const int (&sizes)[numSizes])
{
    juce::AudioBuffer<float> audio (2, 4096);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    float* channels[2];
    size_t next = 0;

    while (keepRunning.load())
    {
        const auto size = sizes[next++ % numSizes];
        channels[0] = audio.getWritePointer (0);
        channels[1] = audio.getWritePointer (1);
        juce::AudioBuffer<float> block (channels, 2, size);

        {
            realtime::ScopedProcessCall insideTheProcessCall;
            plugin.processBlock (block, midi);
        }

        // Keep the signal bounded whatever the settings do to it.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::clip (channels[channel], channels[channel], -1.0f, 1.0f, size);

        std::this_thread::yield();
    }
}

void setByName (juce::AudioProcessor& plugin, const parameters::Description& parameter, float value)
{
    hosting::setParameter (plugin, parameter.name, value);
}

SessionRecordings driveSession (juce::AudioProcessor& plugin, const Session& session)
{
    SessionRecordings recordings;

    // Saved states to load while the audio runs: one of every mode and colour.
    std::vector<juce::MemoryBlock> states;
    for (const auto duo : { 0.0f, 1.0f })
    {
        for (const auto colour : { 0, 1, 2 })
        {
            setByName (plugin, parameters::duo, duo);
            setByName (plugin, parameters::colour, parameters::normalisedColour (colour));
            setByName (plugin, parameters::width, 0.3f * (float) colour + 0.1f);
            states.emplace_back();
            plugin.getStateInformation (states.back());
        }
    }

    std::unique_ptr<hosting::EditorOnScreen> window;
    if (session.withEditor)
    {
        juce::String error;
        window = std::make_unique<hosting::EditorOnScreen> (plugin, 1.0f, error);
        EXPECT_TRUE (window->isOpen()) << error;
        hosting::EditorOnScreen::settle (300);
    }

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // A host changes the rate with its audio stopped.
        plugin.releaseResources();
        plugin.prepareToPlay (rate, announcedBlockSize);

        realtime::startRecording();
        std::atomic<bool> keepRunning{ true };
        std::thread audioThread ([&]
                                 { runAudioThread (plugin, keepRunning, blockSizes); });

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (1000 * session.secondsPerRate);
        int step = 0;

        while (juce::Time::getMillisecondCounter() < end)
        {
            // Every parameter, changed while blocks run.
            setByName (plugin, parameters::width, (float) ((step * 37) % 101) / 100.0f);
            setByName (plugin, parameters::colour, parameters::normalisedColour (step % 3));
            setByName (plugin, parameters::duo, (step / 3) % 2 == 0 ? 0.0f : 1.0f);
            setByName (plugin, parameters::enable, step % 7 == 6 ? 0.0f : 1.0f);

            if (auto* bypass = plugin.getBypassParameter())
                bypass->setValueNotifyingHost (step % 11 == 10 ? 1.0f : 0.0f);

            if (step % 5 == 4)
            {
                const auto& state = states[(size_t) step % states.size()];
                plugin.setStateInformation (state.getData(), (int) state.getSize());
            }

            // A width drag in the editor, its timer redrawing the picture meanwhile.
            if (window != nullptr && window->isOpen() && step % 8 == 0)
                window->drag ({ 175, 420 }, { 175, 150 + (step % 5) * 40 }, 6);

            hosting::EditorOnScreen::settle (5);
            ++step;
        }

        keepRunning = false;
        audioThread.join();
        append (recordings.withinAnnouncedSize, realtime::stopRecording());

        // Then a host that hands over longer blocks than it announced.
        realtime::startRecording();
        keepRunning = true;
        std::thread carelessHost ([&]
                                  { runAudioThread (plugin, keepRunning, blockSizesLongerThanAnnounced); });
        hosting::EditorOnScreen::settle (100);
        keepRunning = false;
        carelessHost.join();
        append (recordings.longerThanAnnounced, realtime::stopRecording());
    }

    if (auto* bypass = plugin.getBypassParameter())
        bypass->setValueNotifyingHost (0.0f);

    return recordings;
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle)
{
    juce::String error;
    auto plugin = hosting::loadPlugin (bundle, 48000.0, announcedBlockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        EXPECT_TRUE (hosting::setMainLayout (*plugin, 2));
    }
    return plugin;
}

// The start of the path of every binary in the bundle, links resolved as frames' binaries are.
std::string binaryFolderOf (const juce::File& bundle)
{
    char* canonical = realpath (bundle.getFullPathName().toRawUTF8(), nullptr);
    const std::string folder = canonical != nullptr ? canonical : bundle.getFullPathName().toStdString();
    std::free (canonical);
    return folder + "/";
}

TEST (RealtimeSafety, TheGuardStandsInFrontOfTheCLibrary)
{
    ASSERT_TRUE (realtime::isActive()) << "link the guard library before the C library";
}

TEST (RealtimeSafety, NothingOfOursAllocatesLocksWaitsOrTouchesFilesOnTheAudioThread)
{
    ASSERT_TRUE (realtime::isActive());

    for (const auto& bundle : { brovanta::testing::vst3Bundle, brovanta::testing::lv2Bundle })
    {
        SCOPED_TRACE (bundle.getFileName().toStdString());
        auto plugin = load (bundle);
        ASSERT_NE (plugin, nullptr);

        const auto recordings = driveSession (*plugin, {});
        const auto binary = binaryFolderOf (bundle);

        {
            SCOPED_TRACE ("blocks within the announced size");
            expectNothingButAllowedCalls (recordings.withinAnnouncedSize, binary, allowedFrameworkCalls);
        }

        {
            SCOPED_TRACE ("blocks longer than announced");
            std::vector<AllowedCall> allowed (std::begin (allowedFrameworkCalls), std::end (allowedFrameworkCalls));
            allowed.insert (allowed.end(), std::begin (allowedFrameworkCallsForLongerBlocks), std::end (allowedFrameworkCallsForLongerBlocks));
            expectNothingButAllowedCalls (recordings.longerThanAnnounced, binary, allowed);
        }
    }
}

//==============================================================================
// The guard catches what it is for: faults planted in a processor's callback fail the same check
// with a backtrace that names the function.

__attribute__ ((noinline)) void allocateInTheCallback()
{
    auto* scratch = new float[64];
    asm volatile(""
                 :
                 : "g"(scratch)
                 : "memory"); // the compiler may not leave the allocation out
    delete[] scratch;
}

__attribute__ ((noinline)) void printInTheCallback (int block)
{
    const auto written = std::printf ("block %d\n", block);
    asm volatile(""
                 :
                 : "g"(written)
                 : "memory"); // keeps this frame on the stack (no tail call)
}

class PlantedFaultProcessor final : public juce::AudioProcessor
{
public:
    enum class Fault
    {
        allocation,
        print
    };

    explicit PlantedFaultProcessor (Fault f)
        : AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
          fault (f)
    {
    }

    using AudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (fault == Fault::allocation)
            allocateInTheCallback();
        else if (++blocks == 1000)
            printInTheCallback (blocks);

        buffer.applyGain (0.5f);
    }

    const juce::String getName() const override { return "planted fault"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    Fault fault;
    int blocks = 0;
};

TEST (RealtimeSafety, APlantedAllocationOrPrintFailsTheCheckWithTheFunctionNamed)
{
    ASSERT_TRUE (realtime::isActive());
    const auto thisProgram = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

    const struct
    {
        PlantedFaultProcessor::Fault fault;
        Breach breach;
        const char* culprit;
    } cases[] = {
        { PlantedFaultProcessor::Fault::allocation, Breach::allocation, "allocateInTheCallback" },
        { PlantedFaultProcessor::Fault::print, Breach::fileOrStream, "printInTheCallback" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.culprit);
        PlantedFaultProcessor processor (c.fault);
        const auto recordings = driveSession (processor, { false, 1 });

        const auto findings = callsMadeBy (recordings.withinAnnouncedSize, thisProgram, allowedFrameworkCalls);
        const auto caught = std::find_if (findings.begin(), findings.end(), [&] (const Finding& f)
                                          { return f.allowedAs == nullptr && f.call.breach == c.breach && f.madeBy().function.find (c.culprit) != std::string::npos; });

        ASSERT_NE (caught, findings.end()) << "the guard let the planted fault through";
        EXPECT_NE (caught->describe().find (c.culprit), std::string::npos);
        std::cout << "[  CAUGHT  ] " << caught->describe() << std::flush;
    }
}
} // namespace
