/*
 * Runs the widening engine sample by sample. prepare() sizes and zeroes the delay lines and clears
 * every filter, and designBlock() writes coefficients for the block's mode and colour. wide2() or
 * DoProcess() then handles each sample pair by chaining runSection() calls, whose x1, x2, y1, y2
 * history persists across samples and blocks. designBlock() replaces coefficients but never
 * touches that history.
 */
#include "CDSP.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double lowPassOmega = 125663.70614359173; // 2 pi x 20 kHz
constexpr double butterworthDivisor = 1.4142136573791504; // twice the quality factor
} // namespace

CDSP::~CDSP()
{
    delete[] delayLineL;
    delete[] delayLineR;
}

void CDSP::prepare (double sampleRate)
{
    // 35 ms per line. The right copy reads up to trunc(rate x 30 ms), so at absurdly low rates
    // (below 200 Hz) the line is lengthened to keep that position inside it.
    const auto nominal = static_cast<int32_t> (sampleRate * 0.035);
    const auto longestTap = static_cast<int32_t> (sampleRate * 0.03) + 1;
    delayLineLength = std::max (nominal, longestTap);

    // Each pointer is set to null right after its delete, so an allocation that throws below
    // cannot leave the destructor freeing a block twice.
    delete[] delayLineL;
    delayLineL = nullptr;
    delete[] delayLineR;
    delayLineR = nullptr;

    delayLineL = new double[static_cast<size_t> (delayLineLength)]();
    delayLineR = new double[static_cast<size_t> (delayLineLength)]();

    matchFollower = 0.0;
    delayPosL = 0;
    delayPosR = 0;

    // With every coefficient zero, each section outputs 0 until designBlock() runs.
    for (auto* array : { b0, b1, b2, a1, a2, x1, x2, y1, y2 })
        std::fill (array, array + numSections, 0.0);
}

double CDSP::flush (double v) noexcept
{
    const auto magnitude = std::abs (v);

    if (std::isnan (v) || ! (magnitude < std::numeric_limits<double>::infinity())
        || ! (magnitude >= std::numeric_limits<double>::min()))
        return 0.0;

    return v;
}

double CDSP::highPassCorner (bool duo, int colour) noexcept
{
    // Unlisted colours fall through: DUO gives 310 Hz to any colour but 1 or 2, and standard mode
    // gives 30 Hz to any but 0 or 1.
    if (duo)
    {
        if (colour == 2)
            return 628.3185307179587; // 100 Hz
        if (colour == 1)
            return 1256.6370614359173; // 200 Hz
        return 1947.7874452256717; // 310 Hz
    }

    if (colour == 0)
        return 942.4777960769379; // 150 Hz
    if (colour == 1)
        return 628.3185307179587; // 100 Hz
    return 188.49555921538757; // 30 Hz
}

void CDSP::designLowPass (int k, double omega, double sampleRate) noexcept
{
    // At 48 kHz the 20 kHz low-pass gives w0 about 2.618, cos about -0.866 and alpha about 0.354,
    // so b0 is about 0.689, a1 about 1.280 and a2 about 0.478, and the DC gain
    // (b0+b1+b2)/(1+a1+a2) comes to 1.
    const auto w0 = omega / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s / butterworthDivisor;
    const auto norm = 1.0 / (alpha + 1.0);

    b0[k] = (1.0 - c) * norm * 0.5;
    b1[k] = b0[k] + b0[k];
    b2[k] = b0[k];
    // a1 and a2 are already divided by a0 = 1 + alpha, so runSection applies them with no further
    // division.
    a1[k] = -2.0 * c * norm;
    a2[k] = (1.0 - alpha) * norm;
}

void CDSP::designHighPass (int k, double omega, double sampleRate) noexcept
{
    const auto w0 = omega / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s / butterworthDivisor;
    const auto norm = 1.0 / (alpha + 1.0);

    b0[k] = (c + 1.0) * norm * 0.5;
    b1[k] = -2.0 * b0[k];
    b2[k] = b0[k];
    a1[k] = -2.0 * c * norm;
    a2[k] = (1.0 - alpha) * norm;
}

void CDSP::designBlock (bool duo, int colour, double sampleRate)
{
    if (duo)
    {
        // At 40 kHz and below, 20 kHz is at or above the Nyquist frequency: there is nothing left
        // to remove and the design would not be stable, so the low-pass sections pass through.
        if (sampleRate > 40000.0)
        {
            for (auto k : { 0, 1, 4, 5 })
                designLowPass (k, lowPassOmega, sampleRate);
        }
        else
        {
            for (auto k : { 0, 1, 4, 5 })
            {
                b0[k] = 1.0;
                b1[k] = b2[k] = a1[k] = a2[k] = 0.0;
            }
        }
    }

    const auto omega = highPassCorner (duo, colour);

    for (auto k : { 2, 3, 6, 7, 10, 11 })
        designHighPass (k, omega, sampleRate);
}

double CDSP::runSection (int k, double x) noexcept
{
    const auto v = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
    // Flushing before the output is stored keeps subnormals from circulating through the y1 and y2
    // feedback history.
    const auto y = flush (v);

    x2[k] = x1[k];
    x1[k] = x;
    y2[k] = y1[k];
    y1[k] = y;
    return y;
}

void CDSP::wide2 (double inL, double inR, double* outL, double* outR, double width, double sampleRate)
{
    // A smoothing factor with a 300 ms time constant, about 0.99993 per sample at 48 kHz.
    const auto e = std::exp (-1000.0 / (sampleRate * 300.0));

    bool match = false;
    double ratio = 0.0;

    // A zero or NaN channel fails its level test, so the ratio is computed only when both levels
    // exceed -160 dB and inR is nonzero.
    if (20.0 * std::log10 (std::abs (inL)) > -160.0 && 20.0 * std::log10 (std::abs (inR)) > -160.0)
    {
        ratio = std::abs (inL) / std::abs (inR);
        match = ratio > 0.7 && ratio < 1.3;
    }

    if (match)
    {
        // target is 1 at equal levels and falls linearly to 0 at the window edges; for example, a
        // ratio of 0.85 gives 0.5.
        const auto target = std::abs (1.0 - ratio) / -0.3 + 1.0;
        const auto candidate = matchFollower * e + (1.0 - e) * target;
        // The follower rises to target at once but falls only through smoothing; a NaN candidate
        // becomes target.
        matchFollower = std::isnan (candidate) ? target : (candidate < target ? target : candidate);
    }
    else
    {
        matchFollower = matchFollower * e + (1.0 - e) * 0.0;
    }

    const auto mid = (inL + inR) * 0.5 * matchFollower;

    const auto yL = runSection (3, runSection (2, flush (inL)));
    const auto yR = runSection (7, runSection (6, flush (inR)));
    const auto yM = runSection (11, runSection (10, flush (mid)));

    const auto gain = width * 3.0 + 1.0;

    *outL = (yL - yM) * gain + mid;
    *outR = (yR - yM) * gain + mid;
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double width)
{
    const auto yL = runSection (3, runSection (2, runSection (1, runSection (0, flush (inL)))));
    const auto yR = runSection (7, runSection (6, runSection (5, runSection (4, flush (inR)))));

    // Each line wraps after index lim, so it cycles through lim + 1 slots. At 48 kHz the left copy
    // is 1201 samples old (about 25 ms) and the right copy 1441 (about 30 ms).
    const auto limL = static_cast<int32_t> (sampleRate * 0.025);
    const auto limR = static_cast<int32_t> (sampleRate * 0.03);

    const auto oldL = delayLineL[delayPosL];
    delayLineL[delayPosL] = yL;
    const auto oldR = delayLineR[delayPosR];
    delayLineR[delayPosR] = yR;

    delayPosL = delayPosL < limL ? delayPosL + 1 : 0;
    delayPosR = delayPosR < limR ? delayPosR + 1 : 0;

    // Width 0 mutes the copies, leaving only the unfiltered input; width 1 adds them at double
    // level.
    const auto copyGain = width + width;

    *outL = oldL * copyGain + inL;
    *outR = copyGain * oldR + inR;
}
