// The processor driven by fuzzer-chosen hosts: sample rate, layout, block sizes, parameter
// changes and sample data including NaN, infinities, subnormals and huge values. Nothing may
// crash or trip a sanitizer, the engine's filter and follower state must stay finite, and a
// block of finite, sane input must come out finite.
#include "FuzzCheck.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
class Bytes
{
public:
    Bytes (const uint8_t* d, size_t s)
        : data (d), size (s) {}

    bool empty() const { return position >= size; }

    uint32_t next (int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | (position < size ? data[position++] : 0u);
        return value;
    }

    float sample()
    {
        const auto kind = next (1);
        switch (kind % 16)
        {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return std::numeric_limits<float>::denorm_min() * (float) (next (1) + 1);
        case 4:
            return (next (1) & 1 ? 1.0f : -1.0f) * 3.0e38f;
        case 5:
            return 0.0f;
        case 6:
            return 1.0e-8f; // the follower's level threshold
        default:
        {
            const auto raw = next (2);
            return ((float) raw / 32768.0f) - 1.0f;
        }
        }
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

bool finite (const double* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (values[i]))
            return false;
    return true;
}

void checkEngineState (const CDSP& dsp)
{
    check (finite (dsp.x1, CDSP::numSections) && finite (dsp.x2, CDSP::numSections), "non-finite section input memory");
    check (finite (dsp.y1, CDSP::numSections) && finite (dsp.y2, CDSP::numSections), "non-finite section output memory");
    check (std::isfinite (dsp.matchFollower), "non-finite level follower");
    check (dsp.delayPosL >= 0 && dsp.delayPosL < dsp.delayLineLength, "left delay position outside its line");
    check (dsp.delayPosR >= 0 && dsp.delayPosR < dsp.delayLineLength, "right delay position outside its line");
    check (finite (dsp.delayLineL, dsp.delayLineLength) && finite (dsp.delayLineR, dsp.delayLineLength), "non-finite delay line");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Bytes bytes (data, size);
    BrovantaAudioProcessor processor;

    // Rates a host may run at: 8 kHz to 384 kHz.
    const auto sampleRate = 8000.0 + (double) (bytes.next (3) % 376001u);
    const auto mono = (bytes.next (1) & 1) != 0;
    const auto channels = mono ? 1 : 2;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (layout.inputBuses[0]);
    check (processor.setBusesLayout (layout), "a mono or stereo layout was refused");

    const auto announcedBlock = (int) (bytes.next (2) % 4097u);
    processor.setRateAndBufferSizeDetails (sampleRate, announcedBlock);
    processor.prepareToPlay (sampleRate, announcedBlock);

    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    auto& parameters = processor.getParameters();

    // Huge but finite samples may legitimately ring on into later blocks and overflow the float
    // output; NaN and infinities only spoil their own sample (they never enter the engine's state).
    bool hugeSeen = false;

    for (int round = 0; round < 64 && ! bytes.empty(); ++round)
    {
        // Parameter changes between blocks, as host automation delivers them.
        const auto changes = bytes.next (1) % 4u;
        for (uint32_t c = 0; c < changes; ++c)
        {
            const auto which = (int) (bytes.next (1) % 4u);
            parameters[which]->setValueNotifyingHost ((float) bytes.next (2) / 65535.0f);
        }

        const auto blockSize = (int) (bytes.next (2) % 8193u); // 0 .. 8192, sometimes above the announced size
        bool finiteBlock = true;
        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = bytes.sample();
                finiteBlock = finiteBlock && std::isfinite (x);
                hugeSeen = hugeSeen || (std::isfinite (x) && std::abs (x) > 1.0e6f);
                buffer.setSample (c, i, x);
            }
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, 0, blockSize);
        processor.processBlock (block, midi);
        checkEngineState (*processor.dsp);

        // Finite input of sane size comes out finite, whatever non-finite samples came before.
        if (finiteBlock && ! hugeSeen)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    check (std::isfinite (block.getSample (c, i)), "finite input gave non-finite output");
    }

    return 0;
}
