#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Reading what a dialog says, as a screen reader does.
namespace brovanta::testing
{
// The message of an alert window: the framework describes it to accessibility clients as
// "<title>. <message>". Empty when the description does not have that form.
inline juce::String messageOf (const juce::AlertWindow& window)
{
    const auto prefix = window.getName() + ". ";
    const auto description = window.getDescription();
    return description.startsWith (prefix) ? description.substring (prefix.length()) : juce::String();
}
} // namespace brovanta::testing
