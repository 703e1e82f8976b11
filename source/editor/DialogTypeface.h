#pragma once

#include <juce_core/juce_core.h>

// The process-wide default sans-serif typeface, chosen from the user's language. It governs the
// text of the about box, the update dialog and any message box.
namespace brovanta
{
// The typeface named for a language: "PingFang SC" for "zh...", "Arial Unicode MS" for "ja...",
// empty for every other language (keep the framework's default).
juce::String typefaceForLanguage (const juce::String& language);

// Sets the default sans-serif typeface of the desktop's default look-and-feel for the language.
// The setting is process-wide and never undone.
void selectDialogTypeface (const juce::String& language);
} // namespace brovanta
