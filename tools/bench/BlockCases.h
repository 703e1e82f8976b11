#pragma once

#include "HostThread.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

// The single blocks that brovanta-bench --blocks times: for each change a host can make while the
// plug-in plays, the block in which it lands, and beside it a steady block with the same settings.
// The processor is driven as a host drives it: float blocks through processBlock on the audio
// thread; between two blocks, from a second thread standing for the host's message thread,
// parameters set with setValueNotifyingHost, saved state loaded with setStateInformation, and
// prepareToPlay (after releaseResources) for a restart or a new sample rate.
namespace brovanta::bench
{
// The four parameters' plain values.
struct Settings
{
    bool enable = true;
    bool duo = false;
    int colour = 1;
    float width = 0.7f;
};

// How a change reaches the processor between two blocks.
enum class Change
{
    parameter, // the one parameter that differs, set with setValueNotifyingHost
    state,     // saved state holding the settings after, loaded with setStateInformation
    prepare,   // releaseResources and prepareToPlay again at the same rate
    sampleRate // the blocks before run at the other rate, then prepareToPlay at the format's
};

// One kind of block: the settings before and after the change, and how it arrives.
struct BlockCase
{
    const char* name;
    Settings before, after;
    Change change;
};

// Every change timed, in the order of the report.
const std::vector<BlockCase>& blockCases();

// A sample rate and block size the blocks are timed at.
struct BlockFormat
{
    double rate;
    int blockSize;
};

// The formats timed: a common project setting and a small, low-latency one.
const std::vector<BlockFormat>& blockFormats();

// The rate the sample-rate change comes from, for a format's rate.
double otherRate (double rate) noexcept;

// Which block of a case a repetition times: the one the change lands in, a steady one after the
// same host call carrying the values the processor already has, or a plain one with no host call
// since the block before.
enum class Timed
{
    change,
    steady,
    plain
};

// One processor, driven as a host drives it at one format, and the noise it is fed. A repetition
// of a case puts the processor in the settings before the change (at the other rate, for the
// sample-rate change), runs warmUpBlocks blocks, makes the change and times the next block. The
// steady block of the case gets the same: its warm-up blocks already in the settings after, then
// the same host call carrying the values the processor already has (the same parameter value, the
// state it is in; nothing for the two prepareToPlay cases), and the timed block. The caches are
// warmed alike for both, so the difference is the change's own cost; for the prepareToPlay cases
// the timed block really is the first one after prepareToPlay, which ran on the host thread. The
// plain block is the steady one without the host call. Blocks run on the thread that calls repeat.
class BlockRig
{
public:
    static constexpr int warmUpBlocks = 8;

    explicit BlockRig (const BlockFormat& format);

    // Runs one repetition of blockCases()[caseIndex]; returns the ticks of the block clock between
    // the readings just before and just after the timed processBlock call.
    uint64_t repeat (size_t caseIndex, Timed timed);

    // Called after every block of a repetition (warm-up and timed, in order, after the clock has
    // been read), with the block as processBlock left it. For tests.
    std::function<void (const juce::AudioBuffer<float>&)> onBlockProcessed;

    // The stereo input of warm-up block k (0 to warmUpBlocks - 1) and of the timed block
    // (warmUpBlocks): the same noise in every repetition.
    const std::vector<float>& inputLeft() const noexcept { return noiseLeft; }
    const std::vector<float>& inputRight() const noexcept { return noiseRight; }

    // The host's thread; pin it to another core than the blocks' to have the host's calls land as
    // they do in a host on a machine with several cores.
    HostThread host;

    BrovantaAudioProcessor processor;

private:
    // On the host thread: prepareToPlay at a rate (after releaseResources, once prepared).
    void prepare (double rate);

    // On the host thread: the processor at the rate and in the settings the current repetition's
    // warm-up blocks need.
    void setUpRepetition();

    // On the host thread: the current repetition's host call.
    void makeChange();

    void loadInput (int block);

    // What each case's host call carries, made before any block is timed: the parameter and its
    // plain value after the change, or the saved state of the settings after it.
    struct HostCall
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
        juce::MemoryBlock state;
    };

    BlockFormat format;
    double preparedRate = 0.0;
    size_t currentCase = 0;
    bool changing = false;
    std::vector<float> noiseLeft, noiseRight;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<HostCall> hostCalls;
};
} // namespace brovanta::bench
