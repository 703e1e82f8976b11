#pragma once

#include "Options.h"

namespace brovanta::render
{
// Opens the plug-in's editor with the options' settings at the options' display scale and saves
// what it shows as a PNG; throws Failure.
int takeScreenshot (const Options& options);

// Without a display, runs this same command again under a virtual one (returns only on failure).
void rerunUnderVirtualDisplay (int argc, char** argv);
} // namespace brovanta::render
