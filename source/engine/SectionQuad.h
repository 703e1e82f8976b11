#pragma once

// Four biquad sections of the record run side by side, one per lane of a Quad, for the block
// routines of both modes.

#include "Lanes.h"

#include "engine/CDSP.h"

#include <cstdint>
#include <cstring>

namespace brovanta::engine
{
BROVANTA_ENGINE_INLINE bool isPositiveZero (double x) noexcept
{
    uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits == 0;
}

//==================================================================================================
// Four biquad sections side by side, one per lane, with their coefficients and memories held in
// registers for the length of a block. A lane given no section stays idle: zero coefficients and
// memories, so it only ever holds +0.0.
template <typename Quad, typename Flush>
struct SectionQuad
{
    Quad b0, b1, b2, a1, a2;
    Quad x1, x2, y1, y2;

    BROVANTA_ENGINE_INLINE SectionQuad (const CDSP& engine, const int (&sections)[4]) noexcept
        : b0 (gather (engine.b0, sections)), b1 (gather (engine.b1, sections)), b2 (gather (engine.b2, sections)),
          a1 (gather (engine.a1, sections)), a2 (gather (engine.a2, sections)),
          x1 (gather (engine.x1, sections)), x2 (gather (engine.x2, sections)),
          y1 (gather (engine.y1, sections)), y2 (gather (engine.y2, sections))
    {
    }

    // The section rule on already flushed inputs, summed in the defined order.
    BROVANTA_ENGINE_INLINE Quad run (const Quad& x) noexcept
    {
        const auto y = Flush::apply (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // The section rule in the lanes that have started; the others keep their memories.
    BROVANTA_ENGINE_INLINE Quad runStarted (const Quad& x, const MaskOf<Quad>& started) noexcept
    {
        const auto before = *this;
        const auto y = run (x);
        keepMemories (started, before);
        return y;
    }

    // Takes the memories of the lanes set in `lanes` from other, leaving the rest as they are.
    BROVANTA_ENGINE_INLINE void takeMemories (const MaskOf<Quad>& lanes, const SectionQuad& other) noexcept
    {
        x1 = select (lanes, other.x1, x1);
        x2 = select (lanes, other.x2, x2);
        y1 = select (lanes, other.y1, y1);
        y2 = select (lanes, other.y2, y2);
    }

    // True when every memory of every lane that holds a section is +0.0.
    BROVANTA_ENGINE_INLINE bool atRest (const int (&sections)[4]) const noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
            if (sections[lane] >= 0
                && ! (isPositiveZero (x1[lane]) && isPositiveZero (x2[lane]) && isPositiveZero (y1[lane]) && isPositiveZero (y2[lane])))
                return false;

        return true;
    }

    // Hands the memories back to the record.
    BROVANTA_ENGINE_INLINE void store (CDSP& engine, const int (&sections)[4]) const noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto k = sections[lane];

            if (k >= 0)
            {
                engine.x1[k] = x1[lane];
                engine.x2[k] = x2[lane];
                engine.y1[k] = y1[lane];
                engine.y2[k] = y2[lane];
            }
        }
    }

private:
    BROVANTA_ENGINE_INLINE void keepMemories (const MaskOf<Quad>& lanes, const SectionQuad& before) noexcept
    {
        x1 = select (lanes, x1, before.x1);
        x2 = select (lanes, x2, before.x2);
        y1 = select (lanes, y1, before.y1);
        y2 = select (lanes, y2, before.y2);
    }

    static BROVANTA_ENGINE_INLINE Quad gather (const double (&values)[CDSP::numSections], const int (&sections)[4]) noexcept
    {
        const auto at = [&values] (int k) { return k >= 0 ? values[k] : 0.0; };
        return Lanes<Quad>::make (at (sections[0]), at (sections[1]), at (sections[2]), at (sections[3]));
    }
};
} // namespace brovanta::engine
