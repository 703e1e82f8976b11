#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::detail
{
// The framework's own message pump (what its dispatch loop calls). Modal loops are off in the
// plug-in's code, so tests deliver timers, clicks and callbacks through it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace brovanta::testing
{
// Delivers pending messages until the condition holds or the time is up; says whether it holds.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// Delivers messages for the given time.
inline void pumpMessagesFor (double milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace brovanta::testing
