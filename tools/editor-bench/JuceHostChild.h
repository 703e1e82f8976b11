#pragma once

#include <string>

namespace brovanta::editorbench
{
// The host side of the benchmark's JUCE-hosting runs, run in a child process of the benchmark:
// loads the bundle through JUCE's hosting (no audio running), opens its editor at `scale` as
// EditorOnScreen does, reports "at: X Y" (the editor's window on the screen) and "editor opened:
// WxH", and runs the host's message loop (waiting for events, as an application's does) for
// `holdSeconds`. Without `withEditor` it reports "running without the editor" instead and runs the
// same loop with the editor closed, for the host's own cost. Returns the exit code.
int runJuceHost (const std::string& bundle, float scale, double holdSeconds, bool withEditor = true);
} // namespace brovanta::editorbench
