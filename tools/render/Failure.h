#pragma once

#include <juce_core/juce_core.h>

namespace brovanta::render
{
// A one-line reason why the renderer cannot go on with a file or a command.
struct Failure
{
    juce::String message;
};

[[noreturn]] inline void fail (const juce::String& message)
{
    throw Failure{ message };
}
} // namespace brovanta::render
