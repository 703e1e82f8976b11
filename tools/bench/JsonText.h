#pragma once

#include <string>

namespace brovanta::bench
{
// A text as a JSON string literal, quotes and backslashes escaped (the benchmark's texts hold no
// control characters).
inline std::string jsonString (const std::string& text)
{
    std::string quoted = "\"";

    for (auto c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';

        quoted += c;
    }

    return quoted + "\"";
}
} // namespace brovanta::bench
