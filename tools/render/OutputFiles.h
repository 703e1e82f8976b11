#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace brovanta::render
{
// Writes a file through a temporary sibling and renames it into place only when complete, so a
// failed or interrupted write never leaves a partial file under the destination's name.
class AtomicOutput
{
public:
    explicit AtomicOutput (const juce::File& destinationFile);
    ~AtomicOutput();

    // Hands the open stream to a writer that takes ownership of it.
    juce::OutputStream* release() { return stream.release(); }
    juce::FileOutputStream& get() { return *stream; }

    // Moves the finished file into place; throws Failure when that is impossible.
    void commit();

private:
    juce::File destination, temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
    int slot = -1;
    bool committed = false;
};

// From now on an interrupt (Ctrl-C, a terminal closing, a kill) removes the temporary files of
// unfinished outputs before the program ends, so not even then is a partial file left behind.
void removeUnfinishedOutputsWhenInterrupted();

// Writes text atomically; throws Failure with a one-line reason.
void writeText (const juce::File& file, const juce::String& text);

// The same file, whatever path names it (symbolic links followed, where the file exists).
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace brovanta::render
