#pragma once

// A host that loads a plug-in binary, uses it and unloads it again, several times in one process,
// as a host that scans plug-ins in its own process does. After each unload it reports whether the
// binary left the process, how many threads the process has beyond those it had before the first
// load, its resident memory and the memory allocated and not freed, so that a test can tell that nothing of the plug-in outlives it.
#include "PlainHostWindow.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace brovanta::plainhost
{
// The threads of this process.
inline int threadCount()
{
    int count = 0;
    if (auto* tasks = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (tasks))
            count += entry->d_name[0] != '.';
        closedir (tasks);
    }
    return count;
}

// Resident memory of this process in KiB (VmRSS).
inline long residentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            status >> value;
            break;
        }
        status.ignore (4096, '\n');
    }
    return value;
}

// Memory the process has allocated and not freed, in KiB: what a leak adds to, without the steps
// by which the allocator grows and gives back its pools.
inline long heapInUseKiB()
{
    const auto info = mallinfo2();
    return (long) ((info.uordblks + info.hblkhd) / 1024);
}

// Loads `library` `cycles` times, each time handing it to `hostOnce` (which returns 0 when all went
// well) and unloading it afterwards. Returns the first failure, or 0.
inline int hostInCycles (const char* program, const std::string& library, int cycles, const std::function<int (void*)>& hostOnce)
{
    const auto threadsBefore = threadCount();

    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        auto* module = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", program, dlerror());
            return 1;
        }

        if (const auto result = hostOnce (module); result != 0)
            return result;

        dlclose (module);

        // Asking for the binary without loading it tells whether the unload really took it away.
        auto* stillThere = dlopen (library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (stillThere != nullptr)
            dlclose (stillThere);

        std::printf ("cycle %d: unloaded: %s, threads beyond the host's: %d, resident: %ld KiB, heap in use: %ld KiB\n", cycle,
                     stillThere == nullptr ? "yes" : "no", threadCount() - threadsBefore, residentKiB(), heapInUseKiB());
        std::fflush (stdout);
    }

    return 0;
}
// A plain host's whole run: its arguments, its window on the display, then `binaryInBundle` (the
// plug-in binary's path inside the bundle) loaded, used by `hostOnce` and unloaded, --cycles times.
inline int hostMain (int argc, char** argv, const char* program, const char* bundleExtension, const std::string& binaryInBundle,
                     const std::function<int (const Arguments&, HostWindow&, void*)>& hostOnce)
{
    const Arguments arguments (argc, argv);
    if (! arguments.valid)
        return fail (program, std::string ("usage: ") + program + " BUNDLE" + bundleExtension
                                  + " [--click-controls | --no-editor] [--scale 1..4] [--desktop] [--cycles N] [--hold SECONDS]");

    HostWindow host (arguments.desktop);
    if (host.display == nullptr)
        return fail (program, "no X display");

    return hostInCycles (program, arguments.bundle + binaryInBundle, arguments.cycles, [&] (void* module)
                         { return hostOnce (arguments, host, module); });
}
} // namespace brovanta::plainhost
