#include "PluginProcessor.h"
#include "PluginEditor.h"

namespace
{
const char* const stateTag = "MYPLUGINSETTINGS";
}

BrovantaAudioProcessor::BrovantaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      dsp (std::make_unique<CDSP>())
{
    auto enable = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "dbEnable", 0 }, "Enable", true);
    enableParam = enable.get();
    addParameter (enable.release());

    // Created with the 0..1 convenience form (which fixes the text to two decimals), then given a
    // finer step so that automation and the editor move in thousandths.
    auto width = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dbMain", 0 }, "Wide", 0.0f, 1.0f, 0.0f);
    width->range = juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f, false);
    mainParam = width.get();
    addParameter (width.release());

    auto colour = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "dbColor", 0 }, "Color", 0, 2, 0);
    colorParam = colour.get();
    addParameter (colour.release());

    auto duo = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "dbDuo", 0 }, "Duo", false);
    duoParam = duo.get();
    addParameter (duo.release());
}

BrovantaAudioProcessor::~BrovantaAudioProcessor() = default;

const juce::String BrovantaAudioProcessor::getName() const
{
    return "Brovanta";
}

void BrovantaAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    dsp->prepare (sampleRate);

    const auto channels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    doubleBuffer.setSize (channels, juce::jmax (1, maximumExpectedSamplesPerBlock), false, true, true);
}

void BrovantaAudioProcessor::releaseResources()
{
}

void BrovantaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Without a prepared engine there is nothing to run: the block passes untouched.
    if (! dsp->isPrepared())
        return;

    // Reuses the storage sized in prepareToPlay; only a block longer than the host announced
    // makes it grow.
    doubleBuffer.makeCopyOf (buffer, true);
    processBlock (doubleBuffer, midi);
    buffer.makeCopyOf (doubleBuffer, true);
}

void BrovantaAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (! enableParam->get())
        return;

    if (! dsp->isPrepared())
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();

    for (auto channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto sampleRate = getSampleRate();
    const auto duo = duoParam->get();
    auto* left = buffer.getWritePointer (0);
    double* rightIn = nullptr;
    double* rightOut = nullptr;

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
        return;
    }

    if (left == nullptr || rightIn == nullptr || rightOut == nullptr)
        rightIn = rightOut = left;

    dsp->designBlock (duo, colorParam->get(), sampleRate);

    if (numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto width = static_cast<double> (mainParam->get());

        if (duo)
            dsp->DoProcess (left[i], rightIn[i], left + i, rightOut + i, sampleRate, width);
        else
            dsp->wide2 (left[i], rightIn[i], left + i, rightOut + i, width, sampleRate);
    }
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
    juce::XmlElement xml (stateTag);
    xml.setAttribute ("dbEnable", enableParam->get() ? "1" : "0");
    xml.setAttribute ("dbMain", static_cast<double> (mainParam->get()));
    xml.setAttribute ("dbColor", colorParam->get() * 0.5);
    xml.setAttribute ("dbDuo", duoParam->get() ? "1" : "0");
    copyXmlToBinary (xml, destData);
}

void BrovantaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    // Each parameter is set (and reported to the host) even when its attribute is missing; it then
    // keeps its current value.
    const auto restore = [&xml] (juce::RangedAudioParameter& parameter, double currentNormalised)
    {
        const auto& id = parameter.getParameterID();
        const auto value = xml->hasAttribute (id) ? xml->getDoubleAttribute (id) : currentNormalised;
        parameter.setValueNotifyingHost (static_cast<float> (value));
    };

    restore (*enableParam, enableParam->get() ? 1.0 : 0.0);
    restore (*mainParam, static_cast<double> (mainParam->get()));
    restore (*colorParam, colorParam->get() * 0.5);
    restore (*duoParam, duoParam->get() ? 1.0 : 0.0);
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
