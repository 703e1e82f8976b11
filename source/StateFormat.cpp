#include "StateFormat.h"

#include "Parameters.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace brovanta::state
{
namespace
{
const char* const stateTag = "MYPLUGINSETTINGS";

// Strict UTF-8: every sequence complete, continuation bytes of the form 10xxxxxx, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool isWellFormedUtf8 (const uint8_t* bytes, int length) noexcept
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
std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes)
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
double readNumber (const juce::String& text)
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
} // namespace

void write (const BrovantaAudioProcessor& processor, juce::MemoryBlock& destination)
{
    juce::XmlElement xml (stateTag);
    xml.setAttribute (parameters::enable.id, processor.enableParam->get() ? "1" : "0");
    xml.setAttribute (parameters::width.id, static_cast<double> (processor.mainParam->get()));
    xml.setAttribute (parameters::colour.id, processor.colorParam->get() * 0.5);
    xml.setAttribute (parameters::duo.id, processor.duoParam->get() ? "1" : "0");
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

void restore (BrovantaAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto xml = readStateDocument (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    // Each parameter is set (and reported to the host) even when its attribute is missing; it then
    // keeps its current value.
    const auto restoreParameter = [&xml] (juce::RangedAudioParameter& parameter, double currentNormalised)
    {
        const auto& id = parameter.getParameterID();
        const auto value = xml->hasAttribute (id) ? readNumber (xml->getStringAttribute (id)) : currentNormalised;
        parameter.setValueNotifyingHost (static_cast<float> (value));
    };

    restoreParameter (*processor.enableParam, processor.enableParam->get() ? 1.0 : 0.0);
    restoreParameter (*processor.mainParam, static_cast<double> (processor.mainParam->get()));
    restoreParameter (*processor.colorParam, processor.colorParam->get() * 0.5);
    restoreParameter (*processor.duoParam, processor.duoParam->get() ? 1.0 : 0.0);
}
} // namespace brovanta::state
