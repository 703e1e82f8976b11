#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
const char* const stateTag = "MYPLUGINSETTINGS";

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
    juce::XmlElement xml (stateTag);
    xml.setAttribute ("dbEnable", enableParam->get() ? "1" : "0");
    xml.setAttribute ("dbMain", static_cast<double> (mainParam->get()));
    xml.setAttribute ("dbColor", colorParam->get() * 0.5);
    xml.setAttribute ("dbDuo", duoParam->get() ? "1" : "0");
    copyXmlToBinary (xml, destData);
}

// Strict UTF-8: every sequence complete, continuation bytes of the form 10xxxxxx, no overlong
// forms, no surrogates, nothing above U+10FFFF.
static bool isWellFormedUtf8 (const uint8_t* bytes, int length) noexcept
{
    for (int i = 0; i < length;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        uint32_t codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        if (i + extra >= length)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

// The XML text of a saved state: the framework's envelope (magic number, length, text), whose
// stated length is cut to the data present. Text that is not valid UTF-8 is refused, because the
// XML reader would run past the end of a malformed multi-byte sequence.
static std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return nullptr;

    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (storedLength <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = juce::jmin (sizeInBytes - 8, storedLength);
    const auto length = static_cast<int> (std::find (text, text + available, '\0') - text);

    if (! isWellFormedUtf8 (reinterpret_cast<const uint8_t*> (text), length))
        return nullptr;

    // The framework's XML reader is not safe on hostile text: it never finishes on a processing
    // instruction followed by text inside an element, and reads past the end of a character
    // reference cut short. A saved state is plain elements, attributes and text after its leading
    // declaration, so documents with any other construct (processing instructions after the
    // declaration, entity and character references, comments, CDATA sections, document type
    // declarations) are refused before the reader sees them.
    const std::string_view document (text, static_cast<size_t> (length));
    const auto firstContent = document.find_first_not_of (" \t\r\n");
    for (auto at = document.find ("<?"); at != std::string_view::npos; at = document.find ("<?", at + 2))
        if (at != firstContent)
            return nullptr;

    if (document.find ('&') != std::string_view::npos || document.find ("<!") != std::string_view::npos)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

// An attribute read as a number the framework's way (a leading number, otherwise 0), except that
// an exponent too long for the framework's integer arithmetic (which would overflow) is first
// shortened to one that still lies far beyond the range of a double, giving the same result.
static double readNumber (const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    auto* p = start;

    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p == '+' || *p == '-')
        ++p;

    bool mantissaDigits = false;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p)
        if (*p != '.')
            mantissaDigits = true;

    if (! mantissaDigits || (*p != 'e' && *p != 'E'))
        return text.getDoubleValue();

    ++p;
    if (*p == '+' || *p == '-')
        ++p;

    const auto* digits = p;
    while (*digits == '0')
        ++digits;
    auto* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;

    if (end - digits <= 5)
        return text.getDoubleValue();

    const auto shortened = std::string (start, p) + "99999" + std::string (end);
    return juce::String::fromUTF8 (shortened.c_str()).getDoubleValue();
}

void BrovantaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateDocument (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    // Each parameter is set (and reported to the host) even when its attribute is missing; it then
    // keeps its current value.
    const auto restore = [&xml] (juce::RangedAudioParameter& parameter, double currentNormalised)
    {
        const auto& id = parameter.getParameterID();
        const auto value = xml->hasAttribute (id) ? readNumber (xml->getStringAttribute (id)) : currentNormalised;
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
