#pragma once

#include "DialogTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The about box and the update dialog as windows. Neither has an associated component, so the
// framework centres them on the screen, drawn with the default look-and-feel.
namespace brovanta
{
// No icon, one button with result 1.
std::unique_ptr<juce::AlertWindow> createAboutBox (const AboutTexts&);

// Warning icon; the open button gives result 1, the later button result 2.
std::unique_ptr<juce::AlertWindow> createUpdateDialog (const UpdateTexts&);

// Shows the dialog modally and gives it the keyboard. When it is dismissed it is hidden (it is
// kept, not deleted) and then afterClosing gets the result. If the dialog is destroyed while open
// the framework still completes it, with result 0: afterClosing must then check that whatever
// it touches still exists.
void showModally (juce::AlertWindow& dialog, std::function<void (int result)> afterClosing);
} // namespace brovanta
