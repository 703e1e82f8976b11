#pragma once

namespace brovanta::hosting
{
// A bare X server (such as Xvfb without a window manager) lacks the window-manager atoms that
// JUCE looks up without creating; asking for a property under atom 0 is then a fatal X error.
// This interns them up front, so the server looks like a desktop session; harmless on a real one.
// Call it before the first window opens; it does nothing without a display.
void prepareHeadlessDisplay();
} // namespace brovanta::hosting
