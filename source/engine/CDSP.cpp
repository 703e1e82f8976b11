#include "engine/CDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The record, the per-block design and the per-sample routines. The block routines live in
// StandardPipeline.cpp and DuoPipeline.cpp, the choice of instruction set in Dispatch.cpp.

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

    delete[] delayLineL;
    delayLineL = nullptr;
    delete[] delayLineR;
    delayLineR = nullptr;

    delayLineL = new double[static_cast<size_t> (delayLineLength)]();
    delayLineR = new double[static_cast<size_t> (delayLineLength)]();

    matchFollower = 0.0;
    delayPosL = 0;
    delayPosR = 0;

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
    const auto w0 = omega / sampleRate;
    const auto s = std::sin (w0);
    const auto c = std::cos (w0);
    const auto alpha = s / butterworthDivisor;
    const auto norm = 1.0 / (alpha + 1.0);

    b0[k] = (1.0 - c) * norm * 0.5;
    b1[k] = b0[k] + b0[k];
    b2[k] = b0[k];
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
            applyDesign (lowPassDesign, false, lowPassOmega, sampleRate, { 0, 1, 4, 5 });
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

    applyDesign (highPassDesign, true, highPassCorner (duo, colour), sampleRate, { 2, 3, 6, 7, 10, 11 });
}

void CDSP::applyDesign (SectionDesign& cache, bool highPass, double omega, double sampleRate, std::initializer_list<int> sections) noexcept
{
    const auto first = *sections.begin();
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    if (! (cache.valid && same (cache.omega, omega) && same (cache.sampleRate, sampleRate)))
    {
        if (highPass)
            designHighPass (first, omega, sampleRate);
        else
            designLowPass (first, omega, sampleRate);

        cache = { true, omega, sampleRate, b0[first], b1[first], b2[first], a1[first], a2[first] };
    }

    for (auto k : sections)
    {
        b0[k] = cache.b0;
        b1[k] = cache.b1;
        b2[k] = cache.b2;
        a1[k] = cache.a1;
        a2[k] = cache.a2;
    }
}

double CDSP::runSection (int k, double x) noexcept
{
    const auto v = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
    const auto y = flush (v);

    x2[k] = x1[k];
    x1[k] = x;
    y2[k] = y1[k];
    y1[k] = y;
    return y;
}


void CDSP::wide2 (double inL, double inR, double* outL, double* outR, double width, double sampleRate)
{
    processStandardBlock (&inL, &inR, outL, outR, &width, 1, sampleRate);
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double width)
{
    processDuoBlock (&inL, &inR, outL, outR, &width, 1, sampleRate);
}

double CDSP::followerCoefficient (double sampleRate) noexcept
{
    if (! hasFollowerCoefficient || std::memcmp (&sampleRate, &followerCoefficientRate, sizeof sampleRate) != 0)
    {
        cachedFollowerCoefficient = std::exp (-1000.0 / (sampleRate * 300.0));
        followerCoefficientRate = sampleRate;
        hasFollowerCoefficient = true;
    }

    return cachedFollowerCoefficient;
}
