#pragma once

#include <string>

namespace brovanta::editorbench
{
// The host side of the benchmark's JUCE-hosting runs, run in a child process of the benchmark:
// loads the bundle through JUCE's hosting (no audio running), opens its editor at `scale` as
// EditorOnScreen does, reports "at: X Y" (the editor's window on the screen) and "editor opened:
// WxH", and runs the host's message loop (waiting for events, as an application's does) for
// `holdSeconds`. Returns the exit code.
int runJuceHost (const std::string& bundle, float scale, double holdSeconds);
} // namespace brovanta::editorbench
