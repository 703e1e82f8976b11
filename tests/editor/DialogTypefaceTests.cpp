// The user's language as read from the locale, and the dialogs' typeface chosen from it: the
// named typeface where the system has it, otherwise an installed one that draws every character
// the dialogs show, otherwise the framework's default.
#include "EditorFixture.h"
#include "ScopedLanguage.h"
#include "editor/DialogTypeface.h"
#include "editor/UserLanguage.h"

#include <string>

namespace
{
using brovanta::testing::ScopedLanguage;

TEST (UserLanguage, FirstPreferredLanguageFromTheLocaleVariablesInGettextsOrder)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };

    const Case cases[] = {
        { nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja-JP" },
        { "zh_TW:en_US", nullptr, nullptr, "en_US.UTF-8", "zh-TW" },
        { nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "fr-FR" },
        { nullptr, nullptr, "de_DE.UTF-8", "en_US.UTF-8", "de-DE" },
        { "", "", "", "en_GB.UTF-8", "en-GB" },
        { nullptr, nullptr, nullptr, "ja_JP.eucJP@mod", "ja-JP" },
        { "ja_JP", nullptr, nullptr, "C", "" }, // LANGUAGE counts only under a real locale
        { nullptr, nullptr, nullptr, "C", "" },
        { nullptr, nullptr, nullptr, "POSIX", "" },
        { nullptr, nullptr, nullptr, "C.UTF-8", "" },
        { nullptr, nullptr, nullptr, nullptr, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("LANG ") + (c.lang != nullptr ? c.lang : "(unset)"));
        const ScopedLanguage locale ({ c.language, c.lcAll, c.lcMessages, c.lang });
        EXPECT_EQ (brovanta::preferredLanguage(), juce::String (c.expected));
    }
}

TEST (DialogTypeface, NamedFromTheFirstTwoLettersOfTheLanguage)
{
    struct Case
    {
        const char* language;
        const char* typeface;
        const char* fontconfigLanguage;
    };

    const Case cases[] = {
        { "zh-Hant-TW", "PingFang SC", "zh-tw" },
        { "zh-Hans-CN", "PingFang SC", "zh-cn" },
        { "zh-CN", "PingFang SC", "zh-cn" },
        { "zh-TW", "PingFang SC", "zh-tw" },
        { "zh-HK", "PingFang SC", "zh-hk" },
        { "zh", "PingFang SC", "zh-cn" },
        { "ja-JP", "Arial Unicode MS", "ja" },
        { "ja", "Arial Unicode MS", "ja" },
        { "en-US", "", "" },
        { "JA-JP", "", "" },
        { "ZH-TW", "", "" },
        { "j", "", "" },
        { "", "", "" },
        { "jp-JA", "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (brovanta::typefaceForLanguage (c.language), juce::String (c.typeface)) << "language " << c.language;
        EXPECT_EQ (brovanta::fontconfigLanguageFor (c.language), juce::String (c.fontconfigLanguage)) << "language " << c.language;
    }
}

TEST (DialogTypeface, TheNamedOneWhereInstalledOtherwiseTheFirstCandidateThatDrawsTheDialogs)
{
    // A stand-in system: which families exist, and which characters each one draws.
    struct Case
    {
        const char* description;
        const char* language;
        juce::StringArray installed;
        juce::StringArray candidates; // the system's order of preference for the language
        const char* expected;
    };

    const juce::StringArray everything{ "Arial Unicode MS", "PingFang SC", "Latin Sans", "Kana Gothic", "Hei" };

    const Case cases[] = {
        { "Japanese, named typeface installed", "ja-JP", everything, { "Kana Gothic" }, "Arial Unicode MS" },
        { "Chinese, named typeface installed", "zh-CN", everything, { "Hei" }, "PingFang SC" },
        { "Japanese, first candidate lacks kana", "ja-JP", { "Latin Sans", "Kana Gothic" }, { "Latin Sans", "Kana Gothic" }, "Kana Gothic" },
        { "Japanese, no candidate draws kana", "ja-JP", { "Latin Sans" }, { "Latin Sans" }, "" },
        { "Japanese, nothing offered", "ja-JP", {}, {}, "" },
        { "Chinese (English dialogs), first candidate", "zh-TW", { "Hei", "Latin Sans" }, { "Hei", "Latin Sans" }, "Hei" },
        { "Chinese, candidate not installed", "zh-TW", { "Latin Sans" }, { "Hei", "Latin Sans" }, "Latin Sans" },
        { "English keeps the default", "en-GB", everything, everything, "" },
        { "no language keeps the default", "", everything, everything, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto installed = c.installed;

        const auto isInstalled = [installed] (const juce::String& family)
        { return installed.contains (family); };
        const auto drawsAll = [installed] (const juce::String& family, const juce::String& text)
        {
            if (! installed.contains (family))
                return false;

            const auto hasKana = text.containsChar (0x3044); // "い", in both Japanese buttons
            return family != "Latin Sans" || ! hasKana;
        };

        EXPECT_EQ (brovanta::chooseDialogTypeface (c.language, isInstalled, c.candidates, drawsAll), juce::String (c.expected));
    }
}

//==============================================================================
// The editor sets the default sans-serif typeface of the desktop's default look-and-feel. A
// probe look-and-feel stands in as that default while an editor is built, so the real one stays
// untouched; the probe is marked with a typeface object, which JUCE drops when the name changes.
struct TypefaceProbe
{
    explicit TypefaceProbe (const char* lang)
    {
        const ScopedLanguage locale (brovanta::testing::languageFromLang (lang));

        probe.setDefaultSansSerifTypefaceName ("Brovanta Test Sans");
        marker = juce::Font (juce::FontOptions{}).getTypefacePtr();
        probe.setDefaultSansSerifTypeface (marker);

        juce::LookAndFeel::setDefaultLookAndFeel (&probe);
        {
            BrovantaAudioProcessor processor;
            BrovantaAudioProcessorEditor editor (processor);
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // The typeface dialog texts are now drawn with.
    juce::Typeface::Ptr dialogTypeface()
    {
        return probe.getTypefaceForFont (juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain)));
    }

    juce::LookAndFeel_V4 probe;
    juce::Typeface::Ptr marker;
};

TEST (DialogTypeface, LanguagesWithoutANamedTypefaceKeepTheDefault)
{
    for (const auto* lang : { "en_US.UTF-8", "de_DE.UTF-8", "C" })
    {
        SCOPED_TRACE (lang);
        TypefaceProbe probe (lang);
        ASSERT_NE (probe.marker, nullptr);
        EXPECT_EQ (probe.dialogTypeface(), probe.marker);
    }
}

// Needs the fonts that set-up installs (a Japanese one; any font covers the Chinese locale's
// English texts).
TEST (DialogTypeface, UnderJapaneseAndChineseTheDialogsTypefaceDrawsEveryCharacterTheyShow)
{
    for (const auto* lang : { "ja_JP.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8" })
    {
        SCOPED_TRACE (lang);
        TypefaceProbe probe (lang);
        const auto typeface = probe.dialogTypeface();
        ASSERT_NE (typeface, nullptr) << "the dialogs would draw nothing";
        EXPECT_NE (typeface, probe.marker) << "left unchanged";
        RecordProperty (lang, typeface->getName().toStdString());

        const ScopedLanguage locale (brovanta::testing::languageFromLang (lang));
        const auto text = brovanta::dialogCharacters (brovanta::preferredLanguage());
        juce::String missing;

        for (const auto character : text)
            if (! juce::CharacterFunctions::isWhitespace (character) && ! typeface->getNominalGlyphForCodepoint (character).has_value())
                missing += character;

        EXPECT_TRUE (missing.isEmpty()) << typeface->getName() << " has no glyph for " << missing;
    }
}
} // namespace
