#pragma once

namespace brovanta::bench
{
// brovanta-bench --blocks: times the block in which each change lands beside its steady block at
// every block format (see BlockCases.h), all cases taking turns, and prints the medians, the
// ratios and the target (no change block above twice its steady block at 512 samples) as a table
// or as JSON. Returns the program's exit code.
int reportBlockCosts (bool quick, bool json);
} // namespace brovanta::bench
