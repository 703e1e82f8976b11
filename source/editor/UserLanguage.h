#pragma once

#include <juce_core/juce_core.h>

// The user's first preferred language, as a tag such as "ja-JP", "zh-Hant-TW" or "en-GB".
// Empty when the user has none (the "C" or "POSIX" locale, or nothing set).
namespace brovanta
{
// On Linux the list comes from the locale settings in gettext's order: LANGUAGE (its first
// entry), then LC_ALL, LC_MESSAGES and LANG.
juce::String preferredLanguage();

// The same rule applied to explicit values, one per variable in that order (for tests and tools).
juce::String preferredLanguageFrom (const juce::StringArray& languageVariableValues);

// Dialogs are in Japanese when the first preferred language begins with "ja" (case-sensitive).
bool prefersJapanese (const juce::String& language);
} // namespace brovanta
