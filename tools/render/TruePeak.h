#pragma once

namespace brovanta::render
{
// The true peak of one channel, as a gain: the highest sample or oversampled inter-sample value,
// exactly as libebur128 measures it over the whole signal. The library's oversampling (its
// costliest part) runs only on the stretches of the signal loud enough to hold that peak.
double truePeak (const float* channel, int numSamples, double sampleRate);

// The same figure the straightforward way: the whole channel through the library's meter.
double truePeakOfWholeSignal (const float* channel, int numSamples, double sampleRate);
} // namespace brovanta::render
