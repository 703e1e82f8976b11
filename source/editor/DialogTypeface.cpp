#include "DialogTypeface.h"
#include "DialogTexts.h"
#include "UserLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>
#endif

#include <memory>

namespace brovanta
{
namespace
{
// The families fontconfig offers for a language, best first, of the fonts whose character set
// covers the text (a cheap look at fontconfig's records before any font file is opened).
juce::StringArray fontconfigFamiliesFor (const juce::String& fontconfigLanguage, const juce::String& text)
{
    juce::StringArray families;

#if JUCE_LINUX || JUCE_BSD
    if (fontconfigLanguage.isEmpty())
        return families;

    const std::unique_ptr<FcPattern, decltype (&FcPatternDestroy)> pattern (FcPatternCreate(), &FcPatternDestroy);
    const std::unique_ptr<FcLangSet, decltype (&FcLangSetDestroy)> languages (FcLangSetCreate(), &FcLangSetDestroy);

    if (pattern == nullptr || languages == nullptr)
        return families;

    FcLangSetAdd (languages.get(), reinterpret_cast<const FcChar8*> (fontconfigLanguage.toRawUTF8()));
    FcPatternAddLangSet (pattern.get(), FC_LANG, languages.get());
    FcConfigSubstitute (nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute (pattern.get());

    FcResult result{};
    const std::unique_ptr<FcFontSet, decltype (&FcFontSetDestroy)> sorted (FcFontSort (nullptr, pattern.get(), FcTrue, nullptr, &result),
                                                                           &FcFontSetDestroy);
    if (sorted == nullptr)
        return families;

    for (int i = 0; i < sorted->nfont; ++i)
    {
        FcCharSet* characters = nullptr;

        if (FcPatternGetCharSet (sorted->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch)
            continue;

        auto coversText = true;

        for (const auto character : text)
            if (! juce::CharacterFunctions::isWhitespace (character) && FcCharSetHasChar (characters, static_cast<FcChar32> (character)) != FcTrue)
                coversText = false;

        if (! coversText)
            continue;

        FcChar8* family = nullptr;

        // A font may carry its family name in several languages; any of them may be the one the
        // framework lists.
        for (int n = 0; FcPatternGetString (sorted->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
            families.addIfNotAlreadyThere (juce::String::fromUTF8 (reinterpret_cast<const char*> (family)));
    }
#else
    juce::ignoreUnused (fontconfigLanguage, text);
#endif

    return families;
}

bool frameworkKnows (const juce::String& family)
{
    return juce::Font::findAllTypefaceNames().contains (family);
}

// Whether the typeface the framework opens under this family name has a glyph for every visible
// character of the text.
bool frameworkDrawsAll (const juce::String& family, const juce::String& text)
{
    if (! frameworkKnows (family))
        return false;

    const auto typeface = juce::Font (juce::FontOptions (family, 14.0f, juce::Font::plain)).getTypefacePtr();

    if (typeface == nullptr || typeface->getName() != family)
        return false;

    for (const auto character : text)
        if (! juce::CharacterFunctions::isWhitespace (character) && ! typeface->getNominalGlyphForCodepoint (character).has_value())
            return false;

    return true;
}
} // namespace

juce::String typefaceForLanguage (const juce::String& language)
{
    const auto prefix = language.substring (0, 2);

    if (prefix == "zh")
        return "PingFang SC";
    if (prefix == "ja")
        return "Arial Unicode MS";
    return {};
}

juce::String fontconfigLanguageFor (const juce::String& language)
{
    const auto prefix = language.substring (0, 2);

    if (prefix == "ja")
        return "ja";

    if (prefix != "zh")
        return {};

    // Traditional script for Taiwan, Hong Kong and Macau and for an explicit "Hant".
    const auto tag = language.toLowerCase();

    if (tag.contains ("hant") || tag.startsWith ("zh-tw"))
        return "zh-tw";
    if (tag.startsWith ("zh-hk"))
        return "zh-hk";
    if (tag.startsWith ("zh-mo"))
        return "zh-mo";
    if (tag.startsWith ("zh-sg"))
        return "zh-sg";
    return "zh-cn";
}

juce::String dialogCharacters (const juce::String& language)
{
    const auto japanese = prefersJapanese (language);
    const auto about = aboutTexts (japanese);
    const auto update = updateTexts (japanese);

    return about.title + about.message + aboutButtonText() + update.title + update.message + update.openButton + update.laterButton;
}

juce::String chooseDialogTypeface (const juce::String& language,
                                   const std::function<bool (const juce::String&)>& isInstalled,
                                   const juce::StringArray& candidates,
                                   const std::function<bool (const juce::String&, const juce::String&)>& drawsAll)
{
    const auto named = typefaceForLanguage (language);

    if (named.isEmpty() || isInstalled (named))
        return named;

    const auto text = dialogCharacters (language);

    for (const auto& candidate : candidates)
        if (drawsAll (candidate, text))
            return candidate;

    return {};
}

void selectDialogTypeface (const juce::String& language)
{
    if (typefaceForLanguage (language).isEmpty())
        return;

    // A name the framework cannot open would make every dialog text vanish: only a typeface that
    // is there, and draws what the dialogs say, is set.
    const auto candidates = fontconfigFamiliesFor (fontconfigLanguageFor (language), dialogCharacters (language));
    const auto typeface = chooseDialogTypeface (language, frameworkKnows, candidates, frameworkDrawsAll);

    if (typeface.isNotEmpty())
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);
}
} // namespace brovanta
