#pragma once

#include <fstream>
#include <string>

namespace brovanta::bench
{
// The processor's model name as the kernel reports it, for the head of the benchmark's reports.
inline std::string cpuModel()
{
    std::ifstream info ("/proc/cpuinfo");
    std::string line;

    while (std::getline (info, line))
    {
        if (line.rfind ("model name", 0) == 0)
        {
            const auto colon = line.find (':');
            auto model = colon == std::string::npos ? line : line.substr (colon + 1);
            model.erase (0, model.find_first_not_of (" \t"));
            return model;
        }
    }

    return "unknown";
}
} // namespace brovanta::bench
