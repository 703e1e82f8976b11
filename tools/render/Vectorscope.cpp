#include "Vectorscope.h"

#include <cmath>

namespace brovanta::render
{
VectorscopePoints vectorscopePoints (const juce::AudioBuffer<float>& audio, int maxPoints)
{
    VectorscopePoints scope;
    const auto numSamples = audio.getNumSamples();
    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);

    // A step that is not a round number keeps the choice from locking onto a periodic signal.
    const auto step = std::max (1, numSamples / std::max (1, maxPoints) + 1) | 1;
    scope.points.reserve ((size_t) (numSamples / step + 1));

    for (int i = 0; i < numSamples; i += step)
    {
        const auto l = left[i], r = right[i];
        const VectorscopePoints::Point point{ 0.5f * (r - l), 0.5f * (l + r) };
        // Digital silence is no point of the picture: it would pile up in the centre.
        const auto silent = std::fpclassify (l) == FP_ZERO && std::fpclassify (r) == FP_ZERO;
        if (! silent && std::isfinite (point.x) && std::isfinite (point.y))
        {
            scope.points.push_back (point);
            scope.peak = std::max ({ scope.peak, std::abs (point.x), std::abs (point.y) });
        }
    }
    return scope;
}
} // namespace brovanta::render
