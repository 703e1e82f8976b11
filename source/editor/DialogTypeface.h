#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The process-wide default sans-serif typeface, chosen from the user's language. It governs the
// text of the about box, the update dialog and any message box.
namespace brovanta
{
// The typeface named for a language: "PingFang SC" for "zh...", "Arial Unicode MS" for "ja...",
// empty for every other language (keep the framework's default).
juce::String typefaceForLanguage (const juce::String& language);

// The fontconfig language whose fonts suit the language's dialogs ("ja", "zh-cn", "zh-tw", ...),
// or empty for languages that keep the framework's default.
juce::String fontconfigLanguageFor (const juce::String& language);

// Every character the dialogs show to a user of the language (both dialogs, all buttons).
juce::String dialogCharacters (const juce::String& language);

// The choice, given what the system has: the named typeface where it is installed; otherwise the
// first candidate (in the system's order of preference for the language) that draws every
// character of the dialogs; otherwise empty, which keeps the framework's default. Languages
// without a named typeface always keep the default.
juce::String chooseDialogTypeface (const juce::String& language,
                                   const std::function<bool (const juce::String& family)>& isInstalled,
                                   const juce::StringArray& candidates,
                                   const std::function<bool (const juce::String& family, const juce::String& text)>& drawsAll);

// Applies the choice to the desktop's default look-and-feel, asking fontconfig for the candidates
// and the framework's font list for what it can draw. Process-wide and never undone; a language
// for which nothing suitable is installed leaves the setting as it was.
void selectDialogTypeface (const juce::String& language);
} // namespace brovanta
