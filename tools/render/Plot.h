#pragma once

#include "Analysis.h"

#include <juce_graphics/juce_graphics.h>

namespace brovanta::render
{
// The picture's size, in pixels.
constexpr int plotWidth = 1600;
constexpr int plotHeight = 1000;

// Input beside output in one picture: vectorscope densities with their correlation, correlation
// over time, mid and side spectra, and the mono fold-down with its change per band; the settings
// and key figures in the title.
juce::Image drawPlot (const FileReport& report);
} // namespace brovanta::render
