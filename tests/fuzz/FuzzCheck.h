#pragma once

#include <cstdio>
#include <cstdlib>

// A property of the plug-in that must hold for every input: when it does not, the run ends with
// the reason on stderr, and libFuzzer keeps the input that broke it.
inline void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz: %s\n", what);
        std::abort();
    }
}
