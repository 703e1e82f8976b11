#include "UserLanguage.h"

#include <cstdlib>

namespace brovanta
{
namespace
{
// "ja_JP.UTF-8@euro" -> "ja-JP"; "C", "POSIX" and their variants -> empty.
juce::String languageTagFromLocale (juce::String locale)
{
    locale = locale.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false).trim();

    if (locale == "C" || locale == "POSIX")
        return {};

    return locale.replaceCharacter ('_', '-');
}
} // namespace

juce::String preferredLanguageFrom (const juce::StringArray& languageVariableValues)
{
    for (int i = 0; i < languageVariableValues.size(); ++i)
    {
        auto value = languageVariableValues[i].trim();

        // LANGUAGE holds a colon-separated priority list; its first non-empty entry counts.
        if (i == 0)
        {
            const auto entries = juce::StringArray::fromTokens (value, ":", "");
            value = {};

            for (const auto& entry : entries)
            {
                if (entry.trim().isNotEmpty())
                {
                    value = entry.trim();
                    break;
                }
            }
        }

        if (value.isNotEmpty())
            return languageTagFromLocale (value);
    }

    return {};
}

juce::String preferredLanguage()
{
    juce::StringArray values;

    for (auto* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto* value = std::getenv (name);
        values.add (value != nullptr ? juce::String::fromUTF8 (value) : juce::String());
    }

    // gettext ignores LANGUAGE while the locale itself is "C": so do we.
    const auto locale = preferredLanguageFrom ({ juce::String(), values[1], values[2], values[3] });
    if (locale.isEmpty())
        return {};

    return preferredLanguageFrom (values);
}

bool prefersJapanese (const juce::String& language)
{
    return language.substring (0, 2) == "ja";
}
} // namespace brovanta
