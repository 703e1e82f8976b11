#pragma once

// A plain, literal reference version of Brovanta's widening engine and of the processor's block
// handling, kept independent of the shipped engine's code. The tests and the benchmark compare
// the shipped code with it bit for bit, so every expression keeps the engine's defined evaluation
// order. Plain C++17, no framework types.
//
// It must be compiled like the product: no fused multiply-add (-ffp-contract=off), no fast-math.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace oracle
{
constexpr int sectionCount = 12;

// 2 pi x 20 kHz, the DUO band limit.
constexpr double lowPassOmega = 125663.70614359173;

// Twice the quality factor of the Butterworth sections (0.7071068 rounded to single precision, doubled).
constexpr double qualityDivisor = 1.4142136573791504;

constexpr double smallestNormal = 2.2250738585072014e-308;

// Zero, subnormal, infinite and NaN values become +0.0; everything else passes unchanged.
inline double flush (double value)
{
    if (std::isnan (value))
        return 0.0;

    const double magnitude = std::fabs (value);

    if (! (magnitude < HUGE_VAL))
        return 0.0;

    if (! (magnitude >= smallestNormal))
        return 0.0;

    return value;
}

// One direct-form-I biquad section: five coefficients and four memories.
struct Section
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    // Runs the section on an input that has already been flushed; returns the flushed output.
    double run (double x)
    {
        double sum = b0 * x;
        sum = sum + b1 * x1;
        sum = sum + b2 * x2;
        sum = sum - a1 * y1;
        sum = sum - a2 * y2;

        const double y = flush (sum);

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Second-order Butterworth low-pass at omega rad/s.
    void designLowPass (double omega, double sampleRate)
    {
        const double w0 = omega / sampleRate;
        const double s = std::sin (w0);
        const double c = std::cos (w0);
        const double alpha = s / qualityDivisor;
        const double norm = 1.0 / (alpha + 1.0);

        b0 = (1.0 - c) * norm * 0.5;
        b1 = b0 + b0;
        b2 = b0;
        a1 = -2.0 * c * norm;
        a2 = (1.0 - alpha) * norm;
    }

    // Second-order Butterworth high-pass at omega rad/s.
    void designHighPass (double omega, double sampleRate)
    {
        const double w0 = omega / sampleRate;
        const double s = std::sin (w0);
        const double c = std::cos (w0);
        const double alpha = s / qualityDivisor;
        const double norm = 1.0 / (alpha + 1.0);

        b0 = (c + 1.0) * norm * 0.5;
        b1 = -2.0 * b0;
        b2 = b0;
        a1 = -2.0 * c * norm;
        a2 = (1.0 - alpha) * norm;
    }

    // A section that hands its input straight on (used where 20 kHz is not below half the rate).
    void makePassThrough()
    {
        b0 = 1.0;
        b1 = 0.0;
        b2 = 0.0;
        a1 = 0.0;
        a2 = 0.0;
    }

    void clear() { *this = Section {}; }
};

// The colour corner of the crossover high-pass, in rad/s, as the block design selects it.
inline double highPassCorner (bool duo, int colour)
{
    if (! duo)
    {
        if (colour == 0)
            return 942.4777960769379; // 150 Hz
        if (colour == 1)
            return 628.3185307179587; // 100 Hz
        return 188.49555921538757; // 30 Hz
    }

    if (colour == 2)
        return 628.3185307179587; // 100 Hz
    if (colour == 1)
        return 1256.6370614359173; // 200 Hz
    return 1947.7874452256717; // 310 Hz
}

// Parameter values the processor reads once per block.
struct BlockSettings
{
    bool enable = true;
    bool duo = false;
    int colour = 0;
};

struct OracleEngine
{
    Section sections[sectionCount];
    std::vector<double> delayLineL;
    std::vector<double> delayLineR;
    int32_t delayPosL = 0;
    int32_t delayPosR = 0;
    double matchFollower = 0.0;
    int32_t delayLineLength = 0;
    bool prepared = false;

    // Sizes the delay lines for the rate and clears all state, as prepareToPlay does.
    void prepare (double sampleRate)
    {
        const int32_t nominal = static_cast<int32_t> (sampleRate * 0.035);
        const int32_t longestTap = static_cast<int32_t> (sampleRate * 0.03) + 1;
        delayLineLength = nominal > longestTap ? nominal : longestTap;

        delayLineL.assign (static_cast<size_t> (delayLineLength), 0.0);
        delayLineR.assign (static_cast<size_t> (delayLineLength), 0.0);

        matchFollower = 0.0;
        delayPosL = 0;
        delayPosR = 0;

        for (auto& section : sections)
            section.clear();

        prepared = true;
    }

    // The per-block filter design: the 20 kHz low-pass in DUO blocks, then the colour high-pass.
    void design (bool duo, int colour, double sampleRate)
    {
        if (duo)
        {
            for (int k : { 0, 1, 4, 5 })
            {
                if (sampleRate <= 40000.0)
                    sections[k].makePassThrough();
                else
                    sections[k].designLowPass (lowPassOmega, sampleRate);
            }
        }

        const double omega = highPassCorner (duo, colour);

        for (int k : { 2, 3, 6, 7, 10, 11 })
            sections[k].designHighPass (omega, sampleRate);
    }

    double runChain (int first, int second, double x) { return sections[second].run (sections[first].run (x)); }

    // Standard mode, one sample.
    void wide2 (double inL, double inR, double* outL, double* outR, double width, double sampleRate)
    {
        const double e = std::exp (-1000.0 / (sampleRate * 300.0));

        bool match = false;
        double r = 0.0;

        if (20.0 * std::log10 (std::fabs (inL)) > -160.0)
        {
            if (20.0 * std::log10 (std::fabs (inR)) > -160.0)
            {
                r = std::fabs (inL) / std::fabs (inR);

                if (r > 0.7)
                {
                    if (r < 1.3)
                        match = true;
                }
            }
        }

        if (match)
        {
            const double m = std::fabs (1.0 - r) / (-0.3) + 1.0;
            const double candidate = matchFollower * e + (1.0 - e) * m;

            if (std::isnan (candidate))
                matchFollower = m;
            else
                matchFollower = candidate > m ? candidate : m;
        }
        else
        {
            matchFollower = matchFollower * e + (1.0 - e) * 0.0;
        }

        const double mid = (inL + inR) * 0.5 * matchFollower;

        const double yL = runChain (2, 3, flush (inL));
        const double yR = runChain (6, 7, flush (inR));
        const double yM = runChain (10, 11, flush (mid));

        const double gain = width * 3.0 + 1.0;

        *outL = (yL - yM) * gain + mid;
        *outR = (yR - yM) * gain + mid;
    }

    // DUO mode, one sample.
    void DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double width)
    {
        double yL = flush (inL);
        for (int k : { 0, 1, 2, 3 })
            yL = sections[k].run (yL);

        double yR = flush (inR);
        for (int k : { 4, 5, 6, 7 })
            yR = sections[k].run (yR);

        const int32_t limL = static_cast<int32_t> (sampleRate * 0.025);
        const int32_t limR = static_cast<int32_t> (sampleRate * 0.03);

        const double oldL = delayLineL[static_cast<size_t> (delayPosL)];
        delayLineL[static_cast<size_t> (delayPosL)] = yL;

        const double oldR = delayLineR[static_cast<size_t> (delayPosR)];
        delayLineR[static_cast<size_t> (delayPosR)] = yR;

        if (delayPosL < limL)
            delayPosL = delayPosL + 1;
        else
            delayPosL = 0;

        if (delayPosR < limR)
            delayPosR = delayPosR + 1;
        else
            delayPosR = 0;

        const double copyGain = width + width;

        *outL = oldL * copyGain + inL;
        *outR = copyGain * oldR + inR;
    }

    // The processor's double-precision block: channels holds max(numIns, numOuts) channels.
    // widthPerSample holds the dbMain value read for each sample.
    void processDoubleBlock (double* const* channels, int numIns, int numOuts, int numSamples,
                             const BlockSettings& settings, const float* widthPerSample, double sampleRate)
    {
        if (! settings.enable)
            return;

        if (! prepared)
            return;

        for (int channel = numIns; channel < numOuts; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channels[channel][i] = 0.0;

        const bool duo = settings.duo;
        double* left = channels[0];
        double* rightIn = nullptr;
        double* rightOut = nullptr;

        if (numIns >= 2 && numOuts >= 2)
        {
            rightIn = channels[1];
            rightOut = channels[1];
        }
        else if (numIns <= 1 && numOuts >= 2)
        {
            rightIn = left;
            rightOut = channels[1];
        }
        else
        {
            return;
        }

        if (left == nullptr || rightIn == nullptr || rightOut == nullptr)
        {
            rightIn = left;
            rightOut = left;
        }

        design (duo, settings.colour, sampleRate);

        if (numSamples <= 0)
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            const double width = static_cast<double> (widthPerSample[i]);

            if (duo)
                DoProcess (left[i], rightIn[i], left + i, rightOut + i, sampleRate, width);
            else
                wide2 (left[i], rightIn[i], left + i, rightOut + i, width, sampleRate);
        }
    }

    // The processor's single-precision entry: channels holds max(numIns, numOuts) float channels,
    // processed in place through a double copy.
    void processBlock (float* const* channels, int numIns, int numOuts, int numSamples,
                       const BlockSettings& settings, const float* widthPerSample, double sampleRate)
    {
        if (! prepared)
            return;

        const int numChannels = std::max (numIns, numOuts);
        const size_t length = static_cast<size_t> (std::max (numSamples, 0));

        std::vector<std::vector<double>> work (static_cast<size_t> (numChannels), std::vector<double> (length));
        std::vector<double*> pointers;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (size_t i = 0; i < length; ++i)
                work[static_cast<size_t> (channel)][i] = static_cast<double> (channels[channel][i]);

            pointers.push_back (work[static_cast<size_t> (channel)].data());
        }

        processDoubleBlock (pointers.data(), numIns, numOuts, numSamples, settings, widthPerSample, sampleRate);

        for (int channel = 0; channel < numChannels; ++channel)
            for (size_t i = 0; i < length; ++i)
                channels[channel][i] = static_cast<float> (work[static_cast<size_t> (channel)][i]);
    }

    // The same with one width for the whole block.
    void processBlock (float* const* channels, int numIns, int numOuts, int numSamples,
                       const BlockSettings& settings, float width, double sampleRate)
    {
        const std::vector<float> widths (static_cast<size_t> (std::max (numSamples, 0)), width);
        processBlock (channels, numIns, numOuts, numSamples, settings, widths.data(), sampleRate);
    }
};
} // namespace oracle
