#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The windows the built plug-in's editor opens in reply to a user (its dialogs), found among the
// X server's top-level windows and read back from the screen. The editor itself is driven
// through EditorOnScreen. Needs an X display (Xvfb will do).
namespace brovanta::hosting
{
// The mapped top-level windows this process has open, to tell afterwards which ones are new.
// Other programs' windows on the same display never count.
std::vector<unsigned long> listTopLevelWindows();

// Waits, running the message loop, until a top-level window that is not in `before` is shown,
// lets it draw for `settleMilliseconds`, and returns what it shows (its own contents, as
// readWindow() reads them). An invalid image and `error` when none appears within
// `timeoutMilliseconds`.
juce::Image captureNewWindow (const std::vector<unsigned long>& before, int timeoutMilliseconds, int settleMilliseconds, juce::String& error);
} // namespace brovanta::hosting
