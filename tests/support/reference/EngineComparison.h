#pragma once

// Comparing the shipped engine's record with the reference engine's, and with itself at an
// earlier moment, to the bit. For tests (it reports through GoogleTest).

#include "BitExact.h"
#include "EngineOracle.h"

#include "engine/CDSP.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace brovanta::testing
{
// The whole record against the reference: coefficients, memories, follower, delay lines and positions.
inline ::testing::AssertionResult sameState (const CDSP& engine, const oracle::OracleEngine& reference)
{
    for (int k = 0; k < CDSP::numSections; ++k)
    {
        const auto& section = reference.sections[k];
        const std::pair<const char*, std::pair<double, double>> fields[] = {
            { "b0", { engine.b0[k], section.b0 } }, { "b1", { engine.b1[k], section.b1 } }, { "b2", { engine.b2[k], section.b2 } },
            { "a1", { engine.a1[k], section.a1 } }, { "a2", { engine.a2[k], section.a2 } }, { "x1", { engine.x1[k], section.x1 } },
            { "x2", { engine.x2[k], section.x2 } }, { "y1", { engine.y1[k], section.y1 } }, { "y2", { engine.y2[k], section.y2 } },
        };

        for (const auto& field : fields)
            if (! sameBits (field.second.first, field.second.second))
                return ::testing::AssertionFailure() << field.first << "[" << k << "]: engine " << describe (field.second.first)
                                                     << ", reference " << describe (field.second.second);
    }

    if (! sameBits (engine.matchFollower, reference.matchFollower))
        return ::testing::AssertionFailure() << "matchFollower: engine " << describe (engine.matchFollower) << ", reference "
                                             << describe (reference.matchFollower);

    if (engine.delayPosL != reference.delayPosL || engine.delayPosR != reference.delayPosR)
        return ::testing::AssertionFailure() << "delay positions: engine " << engine.delayPosL << "/" << engine.delayPosR
                                             << ", reference " << reference.delayPosL << "/" << reference.delayPosR;

    if (engine.delayLineLength != reference.delayLineLength)
        return ::testing::AssertionFailure() << "delayLineLength: engine " << engine.delayLineLength << ", reference "
                                             << reference.delayLineLength;

    if (engine.delayLineLength > 0
        && (std::memcmp (engine.delayLineL, reference.delayLineL.data(), static_cast<size_t> (engine.delayLineLength) * sizeof (double)) != 0
            || std::memcmp (engine.delayLineR, reference.delayLineR.data(), static_cast<size_t> (engine.delayLineLength) * sizeof (double)) != 0))
        return ::testing::AssertionFailure() << "delay line contents differ";

    return ::testing::AssertionSuccess();
}

// A copy of everything a CDSP record holds, for checking what a routine or a block leaves alone.
struct EngineSnapshot
{
    std::array<std::array<double, CDSP::numSections>, 5> coefficients {};
    std::array<std::array<double, CDSP::numSections>, 4> memories {};
    double follower = 0.0;
    int32_t positionL = 0, positionR = 0;
    std::vector<double> lineL, lineR;

    explicit EngineSnapshot (const CDSP& engine)
    {
        const double* const coefficientArrays[] = { engine.b0, engine.b1, engine.b2, engine.a1, engine.a2 };
        const double* const memoryArrays[] = { engine.x1, engine.x2, engine.y1, engine.y2 };

        for (size_t a = 0; a < coefficients.size(); ++a)
            std::memcpy (coefficients[a].data(), coefficientArrays[a], sizeof (double) * CDSP::numSections);

        for (size_t a = 0; a < memories.size(); ++a)
            std::memcpy (memories[a].data(), memoryArrays[a], sizeof (double) * CDSP::numSections);

        follower = engine.matchFollower;
        positionL = engine.delayPosL;
        positionR = engine.delayPosR;

        if (engine.delayLineL != nullptr && engine.delayLineR != nullptr)
        {
            lineL.assign (engine.delayLineL, engine.delayLineL + engine.delayLineLength);
            lineR.assign (engine.delayLineR, engine.delayLineR + engine.delayLineLength);
        }
    }

    // The memories (x1, x2, y1, y2) of the listed sections are the same bits in both.
    bool sameMemories (const EngineSnapshot& other, std::initializer_list<int> sections) const
    {
        for (size_t array = 0; array < memories.size(); ++array)
            for (auto k : sections)
                if (! sameBits (memories[array][static_cast<size_t> (k)], other.memories[array][static_cast<size_t> (k)]))
                    return false;

        return true;
    }

    // The coefficients of the listed sections are the same bits in both.
    bool sameCoefficients (const EngineSnapshot& other, std::initializer_list<int> sections) const
    {
        for (size_t array = 0; array < coefficients.size(); ++array)
            for (auto k : sections)
                if (! sameBits (coefficients[array][static_cast<size_t> (k)], other.coefficients[array][static_cast<size_t> (k)]))
                    return false;

        return true;
    }

    // Both delay lines and both positions are the same in both.
    bool sameDelayLines (const EngineSnapshot& other) const
    {
        const auto sameLine = [] (const std::vector<double>& a, const std::vector<double>& b)
        {
            // Empty lines (an unprepared engine) have no data to compare, and memcmp must not see null.
            return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0);
        };

        return positionL == other.positionL && positionR == other.positionR && sameLine (lineL, other.lineL)
               && sameLine (lineR, other.lineR);
    }

    // Nothing in the record differs.
    bool sameEverything (const EngineSnapshot& other) const
    {
        const std::initializer_list<int> all = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
        return sameMemories (other, all) && sameCoefficients (other, all) && sameDelayLines (other)
               && sameBits (follower, other.follower);
    }
};
} // namespace brovanta::testing
