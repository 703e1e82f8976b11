#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace brovanta::editorbench
{
// The CPU time a running process has used so far, user and system, all its threads, in seconds
// (/proc/PID/stat, fields 14 and 15, in clock ticks). None when the process is gone.
inline std::optional<double> cpuSecondsOf (pid_t pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;

    if (! std::getline (file, line))
        return std::nullopt;

    // The command name (field 2) is in parentheses and may hold spaces: count from after it.
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return std::nullopt;

    std::istringstream fields (line.substr (close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;

    // Fields 3 to 13, then utime and stime.
    for (int index = 3; index <= 13 && (fields >> field); ++index)
    {
    }

    if (! (fields >> user >> system))
        return std::nullopt;

    return (double) (user + system) / (double) sysconf (_SC_CLK_TCK);
}
} // namespace brovanta::editorbench
