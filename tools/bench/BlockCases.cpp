// The changes brovanta-bench --blocks times, and the rig that runs a repetition of one of them.
#include "BlockCases.h"

#include "BlockClock.h"
#include "Stereo.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace brovanta::bench
{
namespace
{
// The seed of the noise every block is fed (half of full scale, the benchmark's noise).
constexpr uint32_t noiseSeed = 20240611u;

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    // Settings hold plain values, but setValueNotifyingHost takes a normalised 0 to 1 value, so
    // the parameter's own range converts it first.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

// Sets all four parameters as a host does.
void apply (BrovantaAudioProcessor& processor, const Settings& settings)
{
    // The two switches go in as plain 1 or 0; the colour goes in as its integer, cast to float.
    setPlainValue (*processor.enableParam, settings.enable ? 1.0f : 0.0f);
    setPlainValue (*processor.mainParam, settings.width);
    setPlainValue (*processor.colorParam, static_cast<float> (settings.colour));
    setPlainValue (*processor.duoParam, settings.duo ? 1.0f : 0.0f);
}

// The one parameter a parameter change sets, with its plain value after the change.
std::pair<juce::RangedAudioParameter*, float> changedParameter (BrovantaAudioProcessor& processor, const BlockCase& blockCase)
{
    const auto& before = blockCase.before;
    const auto& after = blockCase.after;
    // Each parameter whose value differs between before and after is collected. "DUO on" differs
    // only in duo, so it yields one pair: duoParam with 1.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> changed;

    if (before.enable != after.enable)
        changed.emplace_back (processor.enableParam, after.enable ? 1.0f : 0.0f);

    // exactlyEqual counts any difference, so 0.0 against 1.0 is a change and 0.7 against 0.7 is
    // not.
    if (! juce::exactlyEqual (before.width, after.width))
        changed.emplace_back (processor.mainParam, after.width);

    if (before.colour != after.colour)
        changed.emplace_back (processor.colorParam, static_cast<float> (after.colour));

    if (before.duo != after.duo)
        changed.emplace_back (processor.duoParam, after.duo ? 1.0f : 0.0f);

    // This runs in the rig's constructor, so a parameter case that changes no parameter or several
    // throws before anything is timed.
    if (changed.size() != 1)
        throw std::logic_error (std::string ("the block case \"") + blockCase.name + "\" must change exactly one parameter");

    return changed.front();
}
} // namespace

const std::vector<BlockCase>& blockCases()
{
    // The benchmark's usual settings: enabled, colour 1, width 0.7, in either mode.
    static const Settings standard { true, false, 1, 0.7f };
    static const Settings duo { true, true, 1, 0.7f };

    // Positions matter: the rig's hostCalls and the report's rows are indexed by a case's place
    // here. The state-load case changes three values at once, which only the state path can carry.
    // The prepare and rate cases keep the same settings before and after.
    static const std::vector<BlockCase> cases {
        { "colour 1 -> 2, standard", standard, { true, false, 2, 0.7f }, Change::parameter },
        { "colour 1 -> 2, DUO", duo, { true, true, 2, 0.7f }, Change::parameter },
        { "DUO on", standard, duo, Change::parameter },
        { "DUO off", duo, standard, Change::parameter },
        { "enable on", { false, false, 1, 0.7f }, standard, Change::parameter },
        { "enable off", standard, { false, false, 1, 0.7f }, Change::parameter },
        { "width 0 -> 1, standard", { true, false, 1, 0.0f }, { true, false, 1, 1.0f }, Change::parameter },
        { "width 0 -> 1, DUO", { true, true, 1, 0.0f }, { true, true, 1, 1.0f }, Change::parameter },
        { "state load (to DUO, colour 2, width 0.3)", standard, { true, true, 2, 0.3f }, Change::state },
        { "first block after prepareToPlay, standard", standard, standard, Change::prepare },
        { "first block after prepareToPlay, DUO", duo, duo, Change::prepare },
        { "first block after a rate change, standard", standard, standard, Change::sampleRate },
        { "first block after a rate change, DUO", duo, duo, Change::sampleRate },
    };

    return cases;
}

const std::vector<BlockFormat>& blockFormats()
{
    static const std::vector<BlockFormat> formats { { 48000.0, 512 }, { 44100.0, 64 } };
    return formats;
}

double otherRate (double rate) noexcept
{
    // 48000 maps to 44100 and every other rate to 48000, so the 44100 format's rate change comes
    // from 48000.
    return juce::exactlyEqual (rate, 48000.0) ? 44100.0 : 48000.0;
}

BlockRig::BlockRig (const BlockFormat& formatToUse)
    : format (formatToUse), buffer (2, formatToUse.blockSize)
{
    // One block of noise per warm-up block plus one for the timed block: at 512 samples, 9 × 512 =
    // 4608 samples per channel.
    const auto length = static_cast<size_t> ((warmUpBlocks + 1) * format.blockSize);
    const auto noise = brovanta::testing::noiseStereo (noiseSeed, length, 0.5);
    const auto toFloat = [] (double x) { return static_cast<float> (x); };
    noiseLeft.resize (length);
    noiseRight.resize (length);
    std::transform (noise.left.begin(), noise.left.end(), noiseLeft.begin(), toFloat);
    std::transform (noise.right.begin(), noise.right.end(), noiseRight.begin(), toFloat);

    // One HostCall per case, pushed in case order so that hostCalls[i] belongs to blockCases()[i].
    // The prepare and rate cases leave it empty.
    for (const auto& blockCase : blockCases())
    {
        HostCall call;

        if (blockCase.change == Change::parameter)
        {
            // The pointer is to this rig's own processor's parameter, which makeChange sets later.
            std::tie (call.parameter, call.value) = changedParameter (processor, blockCase);
        }
        else if (blockCase.change == Change::state)
        {
            // The state a host saved from an instance with the settings after the change.
            BrovantaAudioProcessor saved;
            // The state bytes are made once here on a separate instance, so saving state is never
            // part of a timed repetition.
            apply (saved, blockCase.after);
            saved.getStateInformation (call.state);
        }

        hostCalls.push_back (std::move (call));
    }

    host.call ([this] { prepare (format.rate); });
}

void BlockRig::prepare (double rate)
{
    // preparedRate 0.0 means the processor has not been prepared yet, so there is nothing to
    // release on the first call.
    if (preparedRate > 0.0)
        processor.releaseResources();

    processor.setRateAndBufferSizeDetails (rate, format.blockSize);
    processor.prepareToPlay (rate, format.blockSize);
    preparedRate = rate;
}

void BlockRig::loadInput (int block)
{
    const auto start = static_cast<size_t> (block * format.blockSize);
    buffer.copyFrom (0, 0, noiseLeft.data() + start, format.blockSize);
    buffer.copyFrom (1, 0, noiseRight.data() + start, format.blockSize);
}

void BlockRig::setUpRepetition()
{
    const auto& blockCase = blockCases()[currentCase];

    // The steady block's history is the settings after, at the format's rate, from the start.
    const auto rateBefore = changing && blockCase.change == Change::sampleRate ? otherRate (format.rate) : format.rate;

    // Prepare runs only when the rate differs, so the prepare and rate cases re-prepare only in
    // makeChange.
    if (! juce::exactlyEqual (preparedRate, rateBefore))
        prepare (rateBefore);

    // A steady or plain repetition warms up already in the settings after, so its host call writes
    // values the processor already holds.
    apply (processor, changing ? blockCase.before : blockCase.after);
}

void BlockRig::makeChange()
{
    const auto& call = hostCalls[currentCase];

    switch (blockCases()[currentCase].change)
    {
        case Change::parameter:
            setPlainValue (*call.parameter, call.value);
            break;

        case Change::state:
            processor.setStateInformation (call.state.getData(), static_cast<int> (call.state.getSize()));
            break;

        case Change::prepare:
        case Change::sampleRate:
            // Steady repetitions of the two prepare cases make no call at all.
            if (changing)
                prepare (format.rate);
            break;
    }
}

uint64_t BlockRig::repeat (size_t caseIndex, Timed timed)
{
    currentCase = caseIndex;
    changing = timed == Timed::change;
    // host.call returns only once the task has finished, so the warm-up blocks start in the
    // settings it applied.
    host.call ([this] { setUpRepetition(); });

    for (int block = 0; block < warmUpBlocks; ++block)
    {
        loadInput (block);
        processor.processBlock (buffer, midi);

        if (onBlockProcessed)
            onBlockProcessed (buffer);
    }

    // A plain repetition makes no host call between the last warm-up block and the timed one.
    if (timed != Timed::plain)
        host.call ([this] { makeChange(); });

    // The input is copied in before the clock's first reading, so the copy is not timed.
    loadInput (warmUpBlocks);

    const auto start = blockClock::now();
    processor.processBlock (buffer, midi);
    const auto end = blockClock::now();

    if (onBlockProcessed)
        onBlockProcessed (buffer);

    // Both readings come from the same clock, so this is ticks from that clock, with the clock's
    // own reading cost still included.
    return end - start;
}
} // namespace brovanta::bench
