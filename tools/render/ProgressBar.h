#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace brovanta::render
{
// A one-line progress bar on stderr, shown only when stderr is a terminal: redirected output gets
// the plain report lines and nothing else.
class ProgressBar
{
public:
    explicit ProgressBar (bool wanted);
    ~ProgressBar();

    bool isShown() const { return shown; }

    // Draws the bar at `share` (0 to 1) with a short note after it, when either changed.
    void update (double share, const juce::String& note = {});

    // Prints a line above the bar, to stdout (or to `stream`).
    void printLine (const juce::String& line, FILE* stream = stdout);

private:
    void clear();

    bool shown;
    int lastPercent = -1;
    juce::String lastNote;
};
} // namespace brovanta::render
