#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace brovanta::render
{
// The points of a goniometer: side across ((R - L) / 2, so a left-only signal leans left) and mid
// up ((L + R) / 2). Long signals are thinned to an evenly spaced choice of at most `maxPoints`,
// plenty for a density picture. Samples of digital silence are left out.
struct VectorscopePoints
{
    struct Point
    {
        float x, y;
    };
    std::vector<Point> points; // x = side, y = mid, in full-scale units
    float peak = 0.0f;         // largest |side| or |mid|
};

VectorscopePoints vectorscopePoints (const juce::AudioBuffer<float>& audio, int maxPoints = 120000);
} // namespace brovanta::render
