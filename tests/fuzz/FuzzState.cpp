// Arbitrary bytes as saved state: the plug-in must never crash, and its parameters may change only
// for a well-formed state document, and then only to values a restore can produce.
#include "FuzzCheck.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
struct Values
{
    float enable, width, duo;
    int colour;

    bool operator== (const Values& o) const
    {
        return std::memcmp (&enable, &o.enable, sizeof (float)) == 0 && std::memcmp (&width, &o.width, sizeof (float)) == 0 && std::memcmp (&duo, &o.duo, sizeof (float)) == 0 && colour == o.colour;
    }
};

Values read (BrovantaAudioProcessor& p)
{
    auto& params = p.getParameters();
    return { params[0]->getValue(), p.mainParam->get(), params[3]->getValue(), p.colorParam->get() };
}

// The envelope a restore accepts: the magic number, a positive length and a root element of the
// right name (in any letter case) somewhere in the text.
bool couldBeWellFormed (const uint8_t* data, size_t size)
{
    if (size < 9 || std::memcmp (data, "\x56\x43\x32\x21", 4) != 0)
        return false;

    int32_t length = 0;
    std::memcpy (&length, data + 4, 4);
    if (length <= 0)
        return false;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 8, (int) std::min<size_t> ((size_t) length, size - 8));
    return text.containsIgnoreCase ("MYPLUGINSETTINGS");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static BrovantaAudioProcessor processor;

    // Start each input from settings a refused restore must keep.
    processor.getParameters()[0]->setValueNotifyingHost (0.0f);
    processor.mainParam->setValueNotifyingHost (0.321f);
    processor.colorParam->setValueNotifyingHost (0.5f);
    processor.getParameters()[3]->setValueNotifyingHost (1.0f);
    const auto before = read (processor);

    processor.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    const auto after = read (processor);

    if (! couldBeWellFormed (data, size))
        check (after == before, "parameters changed by data that is not a state document");

    check (after.width >= 0.0f && after.width <= 1.0f, "width outside 0..1");
    check (std::abs (after.width * 1000.0f - std::round (after.width * 1000.0f)) < 1.0e-3f, "width not on its 0.001 grid");
    check (after.colour >= 0 && after.colour <= 2, "colour outside 0..2");

    // Whatever was restored saves again as a document that restores to the same settings.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    BrovantaAudioProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto restoredWidth = copy.mainParam->get(), savedWidth = processor.mainParam->get();
    check (std::memcmp (&restoredWidth, &savedWidth, sizeof (float)) == 0, "width does not survive a save and restore");
    check (copy.colorParam->get() == processor.colorParam->get(), "colour does not survive a save and restore");
    check (copy.enableParam->get() == processor.enableParam->get(), "enable does not survive a save and restore");
    check (copy.duoParam->get() == processor.duoParam->get(), "DUO does not survive a save and restore");
    return 0;
}
