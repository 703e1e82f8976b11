#include "DialogTypeface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brovanta
{
juce::String typefaceForLanguage (const juce::String& language)
{
    const auto prefix = language.substring (0, 2);

    if (prefix == "zh")
        return "PingFang SC";
    if (prefix == "ja")
        return "Arial Unicode MS";
    return {};
}

void selectDialogTypeface (const juce::String& language)
{
    if (const auto typeface = typefaceForLanguage (language); typeface.isNotEmpty())
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);
}
} // namespace brovanta
