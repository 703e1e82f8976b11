#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

// Exact comparisons for the engine tests: the same value down to the last bit (NaN payloads and
// the sign of zero included).
namespace brovanta::testing
{
inline uint64_t bitsOf (double value)
{
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline double doubleFromBits (uint64_t bits)
{
    double value = 0.0;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline float floatFromBits (uint32_t bits)
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline bool sameBits (double a, double b) { return bitsOf (a) == bitsOf (b); }
inline bool sameBits (float a, float b) { return bitsOf (a) == bitsOf (b); }

// The value with all its digits and its bit pattern, for failure messages.
inline std::string describe (double value)
{
    std::ostringstream text;
    text.precision (17);
    text << value << " (0x" << std::hex << bitsOf (value) << ")";
    return text.str();
}

inline std::string describe (float value)
{
    std::ostringstream text;
    text.precision (9);
    text << value << " (0x" << std::hex << bitsOf (value) << ")";
    return text.str();
}
} // namespace brovanta::testing
