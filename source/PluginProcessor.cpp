#include "PluginProcessor.h"

#include "Parameters.h"
#include "StateFormat.h"
#include "UpdateCheck.h"
#include "editor/PluginEditor.h"

#include <cstdint>
#include <cstring>

namespace
{
// How many dbMain readings are gathered before the engine runs: the parameter is still read once
// for every sample, at most this many samples ahead of the sample that uses it.
constexpr int widthRunLength = 512;

// Converting a float to double and back gives the same value, except that a signalling NaN comes
// back quiet. The float entry processes in place, so the samples the engine does not write get
// exactly that treatment.
void quietSignallingNaNs (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, samples + i, sizeof bits);

        if ((bits & 0x7fffffffu) > 0x7f800000u)
            bits |= 0x00400000u;

        std::memcpy (samples + i, &bits, sizeof bits);
    }
}
} // namespace

BrovantaAudioProcessor::BrovantaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      dsp (std::make_unique<CDSP>())
{
    brovanta::parameters::addTo (*this);
    brovanta::keepHttpsLibraryLoaded();
}

BrovantaAudioProcessor::~BrovantaAudioProcessor() = default;

const juce::String BrovantaAudioProcessor::getName() const
{
    return "Brovanta";
}

void BrovantaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    dsp->prepare (sampleRate);
}

void BrovantaAudioProcessor::releaseResources()
{
}

void BrovantaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Without a prepared engine there is nothing to run: the block passes untouched.
    if (! dsp->isPrepared())
        return;

    // The block is processed in place: every sample is widened to double when it is read and
    // rounded back to float when it is written, which is exactly what processing a double copy of
    // the block and copying the result back would give. A buffer flagged as cleared stays flagged
    // when nothing writes to it, and is processed as the silence it stands for otherwise.
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (! enableParam->get())
    {
        if (! buffer.hasBeenCleared())
            for (int channel = 0; channel < numChannels; ++channel)
                quietSignallingNaNs (buffer.getWritePointer (channel), numSamples);

        return;
    }

    if (buffer.hasBeenCleared())
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), numSamples);

    const auto written = processEnabledBlock (buffer);

    for (int channel = 0; channel < numChannels; ++channel)
        if (! ((channel == 0 && written.left) || (channel == 1 && written.right)))
            quietSignallingNaNs (buffer.getWritePointer (channel), numSamples);
}

void BrovantaAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (! enableParam->get())
        return;

    if (! dsp->isPrepared())
        return;

    processEnabledBlock (buffer);
}

template <typename Sample>
BrovantaAudioProcessor::WrittenChannels BrovantaAudioProcessor::processEnabledBlock (juce::AudioBuffer<Sample>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();

    for (auto channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto sampleRate = getSampleRate();
    const auto duo = duoParam->get();
    auto* left = buffer.getWritePointer (0);
    Sample* rightIn = nullptr;
    Sample* rightOut = nullptr;

    if (ins >= 2 && outs >= 2)
    {
        rightIn = rightOut = buffer.getWritePointer (1);
    }
    else if (ins <= 1 && outs >= 2)
    {
        rightIn = left;
        rightOut = buffer.getWritePointer (1);
    }
    else
    {
        return {};
    }

    if (left == nullptr || rightIn == nullptr || rightOut == nullptr)
        rightIn = rightOut = left;

    dsp->designBlock (duo, colorParam->get(), sampleRate);

    if (numSamples <= 0)
        return {};

    auto* const width = mainParam;
    double widths[widthRunLength];

    for (int start = 0; start < numSamples; start += widthRunLength)
    {
        const auto length = juce::jmin (widthRunLength, numSamples - start);

#if defined(__GNUC__)
 #pragma GCC unroll 4
#endif
        for (int i = 0; i < length; ++i)
            widths[i] = static_cast<double> (width->get());

        if (duo)
            dsp->processDuoBlock (left + start, rightIn + start, left + start, rightOut + start, widths, length, sampleRate);
        else
            dsp->processStandardBlock (left + start, rightIn + start, left + start, rightOut + start, widths, length, sampleRate);
    }

    return { true, rightOut != left };
}

void BrovantaAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

void BrovantaAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&)
{
}

double BrovantaAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool BrovantaAudioProcessor::acceptsMidi() const
{
    return false;
}

bool BrovantaAudioProcessor::producesMidi() const
{
    return false;
}

bool BrovantaAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* BrovantaAudioProcessor::createEditor()
{
    return new BrovantaAudioProcessorEditor (*this);
}

bool BrovantaAudioProcessor::hasEditor() const
{
    return true;
}

int BrovantaAudioProcessor::getNumPrograms()
{
    return 1;
}

int BrovantaAudioProcessor::getCurrentProgram()
{
    return 0;
}

void BrovantaAudioProcessor::setCurrentProgram (int)
{
}

const juce::String BrovantaAudioProcessor::getProgramName (int)
{
    return {};
}

void BrovantaAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void BrovantaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    brovanta::state::write (*this, destData);
}

void BrovantaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    brovanta::state::restore (*this, data, sizeInBytes);
}

bool BrovantaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                          : layouts.outputBuses.getReference (0);

    if (mainOutput != juce::AudioChannelSet::mono() && mainOutput != juce::AudioChannelSet::stereo())
        return false;

    const auto mainInput = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                        : layouts.inputBuses.getReference (0);

    return mainInput == mainOutput;
}

// The plug-in client's entry point: one new processor per instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrovantaAudioProcessor();
}
