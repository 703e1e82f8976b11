// Saved state: the exact bytes a host stores in its project, and what restoring does with
// well-formed, partial and damaged data.
#include "HostEventRecorder.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using brovanta::testing::HostEvent;
using brovanta::testing::HostEventRecorder;

// Copies the MemoryBlock from getStateInformation into a byte vector, so whole blobs can be
// compared with EXPECT_EQ and printed on failure.
std::vector<uint8_t> saveState (BrovantaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

// Builds a blob in the layout the saved state is expected to have: four fixed magic bytes, a
// 32-bit length written lowest byte first, the text, then one zero byte. A 100-character text
// therefore takes 4 + 4 + 100 + 1 = 109 bytes. The stored length is a separate argument so that a
// test can write one that disagrees with the text.
std::vector<uint8_t> makeBlob (const std::string& text, int storedLength)
{
    std::vector<uint8_t> blob{ 0x56, 0x43, 0x32, 0x21 };
    // Shift 0 comes first, so the lowest byte is written first. A negative length goes through
    // uint32_t, so -1 becomes four 0xff bytes.
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back (static_cast<uint8_t> ((static_cast<uint32_t> (storedLength) >> shift) & 0xff));
    blob.insert (blob.end(), text.begin(), text.end());
    blob.push_back (0);
    return blob;
}

// Stores the text's true length.
std::vector<uint8_t> makeBlob (const std::string& text)
{
    return makeBlob (text, static_cast<int> (text.size()));
}

// The attributes are appended directly after the tag name, so each attribute string must begin
// with a space. The tag argument lets a case try a root other than the expected one.
std::string element (const std::string& attributes, const std::string& tag = "MYPLUGINSETTINGS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + attributes + "/>";
}

// Reads the normalised value through the base class. For a switch this keeps the stored float,
// such as 0.7, while get() only answers on or off.
float normalised (juce::AudioProcessorParameter* parameter)
{
    return parameter->getValue();
}

// Holds the four settings as floats: the switches by their normalised value, width by its plain
// value and colour by its index.
struct Snapshot
{
    float enable, width, colour, duo;

    static Snapshot of (BrovantaAudioProcessor& p)
    {
        return { normalised (p.enableParam), p.mainParam->get(), static_cast<float> (p.colorParam->get()), normalised (p.duoParam) };
    }
    // memcmp compares the four floats bit for bit, so 0.0 and -0.0 count as different, and
    // equality means every bit of every setting matched.
    bool operator== (const Snapshot& o) const
    {
        return std::memcmp (this, &o, sizeof (Snapshot)) == 0;
    }
};

// A processor with non-default settings, so that a refused restore visibly keeps them.
void setNonDefaults (BrovantaAudioProcessor& p)
{
    p.enableParam->setValueNotifyingHost (0.0f);
    p.mainParam->setValueNotifyingHost (0.42f);
    // 0.5 normalised selects colour index 1. The restore cases below start from enable off, width
    // 0.42, colour 1 and DUO on.
    p.colorParam->setValueNotifyingHost (0.5f);
    p.duoParam->setValueNotifyingHost (1.0f);
}
} // namespace

// A fresh processor's state is compared byte for byte, including the header and the trailing zero.
TEST (State, DefaultBlobIsExactBytes)
{
    BrovantaAudioProcessor processor;
    const auto blob = saveState (processor);

    // The switches are written as a bare 0 or 1, while width and colour carry a decimal part, here
    // 0.0.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS dbEnable=\"1\" dbMain=\"0.0\" dbColor=\"0.0\" dbDuo=\"0\"/>";
    EXPECT_EQ (blob, makeBlob (text));
    // The nine bytes beyond the text are four magic bytes, four for the length and the zero at the
    // end.
    EXPECT_EQ (blob.size(), text.size() + 9);
}

TEST (State, ValuesAreWrittenInTheirDoubleForm)
{
    const struct
    {
        float enable, width, colour, duo;
        const char* attributes;
    } cases[] = {
        { 0.0f, 0.37f, 1.0f, 1.0f, R"( dbEnable="0" dbMain="0.3700000047683716" dbColor="1.0" dbDuo="1")" },
        { 1.0f, 0.5f, 0.5f, 0.0f, R"( dbEnable="1" dbMain="0.5" dbColor="0.5" dbDuo="0")" },
        { 0.7f, 1.0f, 0.0f, 0.5f, R"( dbEnable="1" dbMain="1.0" dbColor="0.0" dbDuo="1")" },
        { 0.49f, 0.001f, 0.0f, 0.2f, R"( dbEnable="0" dbMain="0.001000000047497451" dbColor="0.0" dbDuo="0")" },
        { 1.0f, 0.05f, 0.0f, 0.0f, R"( dbEnable="1" dbMain="0.05000000074505806" dbColor="0.0" dbDuo="0")" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        BrovantaAudioProcessor processor;
        processor.enableParam->setValueNotifyingHost (c.enable);
        processor.mainParam->setValueNotifyingHost (c.width);
        processor.colorParam->setValueNotifyingHost (c.colour);
        processor.duoParam->setValueNotifyingHost (c.duo);

        const auto blob = saveState (processor);
        // Comparing the text alone first, without the eight header bytes and the trailing zero,
        // gives a readable message when only the XML differs.
        EXPECT_EQ (std::string (blob.begin() + 8, blob.end() - 1), element (c.attributes));
        EXPECT_EQ (blob, makeBlob (element (c.attributes)));
    }
}

// The target starts at defaults, so every non-default value it ends with must come from the blob.
// Colour 1.0 restores as index 2, and width restores as exactly 0.37.
TEST (State, RoundTripRestoresEverySetting)
{
    BrovantaAudioProcessor source;
    setNonDefaults (source);
    source.colorParam->setValueNotifyingHost (1.0f);
    source.mainParam->setValueNotifyingHost (0.37f);

    const auto blob = saveState (source);

    BrovantaAudioProcessor target;
    target.setStateInformation (blob.data(), static_cast<int> (blob.size()));
    // Uses Snapshot's bitwise comparison, so a restored value that is merely close to the source's
    // fails.
    EXPECT_TRUE (Snapshot::of (target) == Snapshot::of (source));
    EXPECT_EQ (target.colorParam->get(), 2);
    EXPECT_EQ (target.mainParam->get(), 0.37f);
    EXPECT_FALSE (target.enableParam->get());
    EXPECT_TRUE (target.duoParam->get());
}

TEST (State, RefusedDataChangesNothingAndNotifiesNobody)
{
    // Each damaged case below is either built from this well-formed blob or replaces it. On its
    // own this blob would set width to 0.9, which no refused case may do.
    const auto good = makeBlob (element (R"( dbEnable="1" dbMain="0.9" dbColor="0.0" dbDuo="0")"));

    auto wrongMagic = good;
    // Changing the fourth byte breaks the magic.
    wrongMagic[3] = 0x22;
    auto zeroLength = good;
    // Bytes 4 to 7 hold the stored length, set here to zero.
    std::memset (zeroLength.data() + 4, 0, 4);
    auto negativeLength = good;
    // Four 0xff length bytes read as -1 when taken as a signed 32-bit value.
    std::memset (negativeLength.data() + 4, 0xff, 4);

    const struct
    {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        { "empty", {} },
        { "eight bytes", std::vector<uint8_t> (good.begin(), good.begin() + 8) },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "not xml", makeBlob ("this is not xml at all") },
        { "unterminated attribute", makeBlob ("<?xml version=\"1.0\"?> <MYPLUGINSETTINGS dbMain=\"0.9") },
        { "empty text", makeBlob (std::string (" "), 1) },
        { "foreign root", makeBlob (element (R"( dbMain="0.9")", "OTHERSETTINGS")) },
        // Text that is not UTF-8: the XML reader would run past the end of a broken sequence.
        { "broken multi-byte sequence", makeBlob ("<?xml versioning=\"UTF-" + std::string (30, '\xff') + "8\"?> <MYPLU/>") },
        { "invalid UTF-8 in a value", makeBlob (element (" dbMain=\"0.9\xc3\"")) },
        { "lead bytes without continuation bytes", makeBlob ("<?xml vers" + std::string (34, '\xe7') + "ion=\"1.0\"?> <MYPLUGINSETTINGS dbMain=\"0.9\"/>") },
        // The XML reader would loop forever on these.
        { "processing instruction before text in the element", makeBlob ("<?xml version=\"1.0\"?> <MYPLUGINSETTINGS dbMain=\"0.9\"><?x?>text</MYPLUGINSETTINGS>") },
        { "second declaration inside", makeBlob ("<?xml version=\"1.0\"?> <MYPLUGINSETTINGS dbMain=\"0.9\"> <?xml version=\"1.0\"?> g<> </MYPLUGINSETTINGS>") },
        { "character reference cut short", makeBlob ("<MYPLUGINSETTINGS dbMain=\"0.9\">&#X") },
        { "entity reference", makeBlob (element (R"( dbMain="0&#46;9")")) },
        { "comment", makeBlob ("<!-- settings --> " + element (R"( dbMain="0.9")")) },
        { "document type", makeBlob ("<!DOCTYPE MYPLUGINSETTINGS> <MYPLUGINSETTINGS dbMain=\"0.9\"/>") },
        { "overlong encoding", makeBlob (element (" dbMain=\"0.9\" x=\"\xc0\xae\"")) },
        { "root with prefix", makeBlob (element (R"( dbMain="0.9")", "MYPLUGINSETTINGSX")) },
    };

    // Each case starts with a fresh processor set to the non-default settings, so a refused
    // restore shows as an unchanged Snapshot and an empty event list.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrovantaAudioProcessor processor;
        setNonDefaults (processor);
        const auto before = Snapshot::of (processor);

        // The recorder is attached after setNonDefaults, so only what the restore itself reports
        // ends up in events.
        HostEventRecorder host (processor);
        processor.setStateInformation (c.data.data(), static_cast<int> (c.data.size()));

        EXPECT_TRUE (Snapshot::of (processor) == before);
        EXPECT_TRUE (host.events.empty());
    }
}

// Restores are read leniently. The root tag matches in any letter case but must match in full.
// Attribute names match only in their exact case. Numbers are read from their leading digits, so
// "0.75abc" gives 0.75 while "x1" and "true" give 0. Out-of-range values clamp, and children and
// unknown attributes are ignored.
TEST (State, RestoreReadsAttributesAsThePluginAlwaysHas)
{
    const struct
    {
        const char* name;
        std::string xml;
        // These are the expected values after the restore. An absent attribute leaves its setting
        // where setNonDefaults put it.
        bool enable;
        // Exponents beyond a double's range still yield a value: 1e11111111111111 clamps width to
        // 1.0, 3E-99999999999999 gives colour 0, and -2e+...1, which is -20, turns DUO off.
        float width;
        int colour;
        bool duo;
    } cases[] = {
        // Starting point for every case: enable off, width 0.42, colour 1, DUO on.
        { "only width", element (R"( dbMain="0.25")"), false, 0.25f, 1, true },
        { "tag in other case", element (R"( dbMain="0.25")", "myPluginSettings"), false, 0.25f, 1, true },
        { "attribute in other case is ignored", element (R"( DBMAIN="0.9" dbmain="0.8" dbColor="1.0")"), false, 0.42f, 2, true },
        { "enable as a word reads as 0", element (R"( dbEnable="true")"), false, 0.42f, 1, true },
        { "enable 0.7 is on", element (R"( dbEnable="0.7" dbDuo="0.2")"), true, 0.42f, 1, false },
        { "colour 0.3 is index 1", element (R"( dbColor="0.3")"), false, 0.42f, 1, true },
        { "colour 2 clamps to index 2", element (R"( dbColor="2")"), false, 0.42f, 2, true },
        { "colour 0.2 is index 0", element (R"( dbColor="0.2")"), false, 0.42f, 0, true },
        { "width above range", element (R"( dbMain="5")"), false, 1.0f, 1, true },
        { "width below range", element (R"( dbMain="-1")"), false, 0.0f, 1, true },
        { "width snaps", element (R"( dbMain="0.12345")"), false, 0.123f, 1, true },
        { "leading number", element (R"( dbMain="0.75abc" dbDuo="x1")"), false, 0.75f, 1, false },
        // Exponents far beyond a double's range, longer than an int holds.
        { "huge exponents", element (R"( dbMain="1e11111111111111" dbColor="3E-99999999999999" dbDuo="-2e+000000000000000000000001")"), false, 1.0f, 0, false },
        { "children and other attributes ignored",
          "<?xml version=\"1.0\"?><MYPLUGINSETTINGS gain=\"3\" dbEnable=\"1\"><dbMain>0.9</dbMain></MYPLUGINSETTINGS>",
          true, 0.42f, 1, true },
        { "no declaration", "<MYPLUGINSETTINGS dbDuo=\"0\"/>", false, 0.42f, 1, false },
        { "well-formed UTF-8 text", element (" note=\"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x8e\xa7\" dbDuo=\"0\""), false, 0.42f, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrovantaAudioProcessor processor;
        setNonDefaults (processor);

        HostEventRecorder host (processor);
        const auto blob = makeBlob (c.xml);
        processor.setStateInformation (blob.data(), static_cast<int> (blob.size()));
        // Recording stops here, so the event list holds only what setStateInformation reported.
        host.stopListening();

        EXPECT_EQ (processor.enableParam->get(), c.enable);
        EXPECT_FLOAT_EQ (processor.mainParam->get(), c.width);
        EXPECT_EQ (processor.colorParam->get(), c.colour);
        EXPECT_EQ (processor.duoParam->get(), c.duo);

        // Every parameter is set and reported, in order, whether or not its attribute was there,
        // with no change gesture around it (a restore is not a user's gesture).
        ASSERT_EQ (host.events.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (host.events[(size_t) i].kind, HostEvent::Kind::valueChanged);
            // Events arrive in parameter order 0 to 3, the order of getParameters.
            EXPECT_EQ (host.events[(size_t) i].parameterIndex, i);
        }
    }
}

// The normalised value keeps the restored 0.7 rather than being rounded to 1, while get() still
// reads it as on.
TEST (State, BooleanKeepsTheRestoredValueAsStored)
{
    BrovantaAudioProcessor processor;
    const auto blob = makeBlob (element (R"( dbEnable="0.7")"));
    processor.setStateInformation (blob.data(), static_cast<int> (blob.size()));
    EXPECT_FLOAT_EQ (normalised (processor.enableParam), 0.7f);
    EXPECT_TRUE (processor.enableParam->get());
}

// The stored length of 100000 claims far more text than the blob holds. The restore reads only up
// to the size it is given and still finds both attributes.
TEST (State, StoredLengthLongerThanDataIsCutToTheData)
{
    const auto text = element (R"( dbMain="0.6" dbColor="1.0")");
    auto blob = makeBlob (text, 100000);
    blob.pop_back(); // no terminating zero either

    BrovantaAudioProcessor processor;
    processor.setStateInformation (blob.data(), static_cast<int> (blob.size()));
    // Width restores as 0.6 directly, and colour 1.0 maps to index 2.
    EXPECT_FLOAT_EQ (processor.mainParam->get(), 0.6f);
    EXPECT_EQ (processor.colorParam->get(), 2);
}
