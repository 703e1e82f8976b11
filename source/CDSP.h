#pragma once

#include <cstdint>

// The widening engine: one record per plug-in instance holding the twelve biquad sections, the two
// DUO delay lines and the level-match follower, plus the per-sample routines of both modes.
// Plain C++ with no framework types, so it can be tested and benchmarked on its own.
//
// Section roles:
//   0, 1   20 kHz low-pass, DUO left chain (before 2, 3)
//   2, 3   high-pass at the colour corner: DUO left chain and standard left chain
//   4, 5   20 kHz low-pass, DUO right chain (before 6, 7)
//   6, 7   high-pass at the colour corner: DUO right chain and standard right chain
//   8, 9   unused
//   10, 11 high-pass at the colour corner: standard mid chain
struct CDSP
{
    static constexpr int numSections = 12;

    CDSP() = default;
    ~CDSP();
    CDSP (const CDSP&) = delete;
    CDSP& operator= (const CDSP&) = delete;

    double* delayLineL = nullptr;
    double* delayLineR = nullptr;
    int32_t delayPosL = 0;
    int32_t delayPosR = 0;

    double b0[numSections] {};
    double b1[numSections] {};
    double b2[numSections] {};
    double a1[numSections] {};
    double a2[numSections] {};

    double x1[numSections] {};
    double x2[numSections] {};
    double y1[numSections] {};
    double y2[numSections] {};

    double matchFollower = 0.0;
    int32_t delayLineLength = 0;

    // Sizes the delay lines for the sample rate and clears every coefficient, memory and position.
    void prepare (double sampleRate);

    // True once prepare() has allocated the delay lines.
    bool isPrepared() const noexcept { return delayLineL != nullptr && delayLineR != nullptr; }

    // Designs the block's filters: the 20 kHz low-pass (DUO only) and the colour high-pass.
    void designBlock (bool duo, int colour, double sampleRate);

    // Standard mode, one sample: mid/side widening with the level-match follower.
    void wide2 (double inL, double inR, double* outL, double* outR, double width, double sampleRate);

    // DUO mode, one sample: each channel plus its own band-limited, delayed copy.
    void DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate, double width);

    // Zero, subnormal, infinite and NaN values become +0.0; everything else passes unchanged.
    static double flush (double v) noexcept;

    // The high-pass corner (rad/s) of each voicing, per mode.
    static double highPassCorner (bool duo, int colour) noexcept;

    // Writes a second-order Butterworth design into section k.
    void designLowPass (int k, double omega, double sampleRate) noexcept;
    void designHighPass (int k, double omega, double sampleRate) noexcept;

    // Runs section k (direct form I) on an already flushed input and returns its flushed output.
    double runSection (int k, double x) noexcept;
};
