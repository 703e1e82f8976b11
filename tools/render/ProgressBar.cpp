/*
 * Draws a single-line text bar on stderr, rewriting it in place with a carriage return and an
 * erase-to-end-of-line escape, and a lastPercent of -1 means nothing is on screen. printLine
 * erases the bar, writes its line, and then redraws the bar at the remembered percent and note, so
 * report lines scroll above a bar that stays put.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace brovanta::render
{
namespace
{
constexpr int barLength = 40;
}

ProgressBar::ProgressBar (bool wanted)
    : shown (wanted && isatty (STDERR_FILENO)) {}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::clear()
{
    if (shown && lastPercent >= 0)
    {
        std::fputs ("\r\033[K", stderr);
        std::fflush (stderr);
        lastPercent = -1;
    }
}

void ProgressBar::update (double share, const juce::String& note)
{
    if (! shown)
        return;

    const auto percent = juce::jlimit (0, 100, (int) (100.0 * share));
    if (percent == lastPercent && note == lastNote)
        return;

    lastPercent = percent;
    lastNote = note;
    // Integer division rounds down, so 37 percent of a 40-character bar gives 14 hashes and 26
    // spaces.
    const auto filled = percent * barLength / 100;
    std::fprintf (stderr, "\r  [%s%s] %3d%%  %s\033[K", juce::String::repeatedString ("#", filled).toRawUTF8(),
                  juce::String::repeatedString (" ", barLength - filled).toRawUTF8(), percent, note.toRawUTF8());
    std::fflush (stderr);
}

void ProgressBar::printLine (const juce::String& line, FILE* stream)
{
    const auto percent = lastPercent;
    const auto note = lastNote;
    clear();
    std::fputs ((line + "\n").toRawUTF8(), stream);
    std::fflush (stream);
    if (percent >= 0)
        update (percent / 100.0, note);
}
} // namespace brovanta::render
