#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

// Programs a bundle test runs beside itself: a child copy of this test program running one of its
// disabled tests, a host of another kind, and the X servers they need. A child gets what a process
// only has once (a locale, fonts, an X server of its own whose pointer, keyboard and focus no other
// test touches) and can end without ending the tests around it.
namespace brovanta::testing
{
// A command line from pieces of any string type.
inline juce::StringArray arguments (std::initializer_list<juce::String> pieces)
{
    juce::StringArray result;

    for (const auto& piece : pieces)
        result.add (piece);

    return result;
}

// The first of the candidates that exists, or an empty file.
inline juce::File findProgram (const juce::StringArray& candidates)
{
    for (const auto& candidate : candidates)
        if (juce::File (candidate).existsAsFile())
            return juce::File (candidate);

    return {};
}

// How a program run ended.
struct ProgramRun
{
    bool started = false, finished = false;
    int exitCode = -1;
    juce::String output; // standard output and error

    bool succeeded() const { return started && finished && exitCode == 0; }
};

// Runs a command to its end, or until the timeout kills it.
inline ProgramRun runToEnd (const juce::StringArray& command, int timeoutMilliseconds = 120000)
{
    ProgramRun run;
    juce::ChildProcess process;
    run.started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    if (! run.started)
    {
        run.output = "cannot start " + command.joinIntoString (" ");
        return run;
    }

    run.output = process.readAllProcessOutput();
    run.finished = process.waitForProcessToFinish (timeoutMilliseconds);

    if (! run.finished)
        process.kill();
    else
        run.exitCode = (int) process.getExitCode();

    return run;
}

// The command, run on an X server of its own (a fresh Xvfb, on which no window manager has ever
// run), true colour at 1280 x 1024. Empty when xvfb-run is not installed.
inline juce::StringArray onOwnDisplay (const juce::StringArray& command)
{
    const auto xvfbRun = findProgram ({ "/usr/bin/xvfb-run" });

    if (xvfbRun == juce::File())
        return {};

    auto result = arguments ({ xvfbRun.getFullPathName(), "-a", "-s", "-screen 0 1280x1024x24" });
    result.addArray (command);
    return result;
}

// This test program, running only the disabled tests that `filter` names.
inline juce::StringArray thisTestProgram (const juce::String& filter)
{
    return arguments ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                        "--gtest_filter=" + filter, "--gtest_also_run_disabled_tests" });
}

// `command` with NAME=value settings added to its environment.
inline juce::StringArray withEnvironment (const juce::StringArray& settings, const juce::StringArray& command)
{
    auto result = arguments ({ "env" });
    result.addArray (settings);
    result.addArray (command);
    return result;
}
} // namespace brovanta::testing
