#pragma once

#include "Options.h"

namespace brovanta::render
{
// The batch command: every input rendered into the output folder under its own name (as .wav),
// several at once, one plug-in instance per worker. A file that fails is reported and the others
// go on; the exit code is 1 when any failed.
int renderBatch (const Options& options);
} // namespace brovanta::render
