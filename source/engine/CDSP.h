#pragma once

#include <cstdint>
#include <initializer_list>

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

    // Standard mode over a run of samples: the same result, to the bit, as calling wide2 for each
    // sample in order with widths[i]. Samples are read as double and written back in their own
    // type; outL and outR may point at the inputs (and at each other, then the right output wins).
    template <typename Sample>
    void processStandardBlock (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                               const double* widths, int numSamples, double sampleRate) noexcept;

    // DUO mode over a run of samples: the same result, to the bit, as calling DoProcess for each
    // sample in order with widths[i]. Same pointer rules as processStandardBlock.
    template <typename Sample>
    void processDuoBlock (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                          const double* widths, int numSamples, double sampleRate) noexcept;

    // The instruction sets the block routines are built for, narrowest first. Each processor gets
    // the widest it has: 256-bit vectors with AVX-512's extra registers and instructions, 256-bit
    // AVX2 vectors, or the SSE2 baseline. All give the same results to the bit.
    enum class VectorCode { baseline, avx2, avx512 };

    // Caps the instruction set the block routines choose, so that tests and the benchmark can run
    // the narrower code on any machine. Not meant to be called while audio is running.
    static void limitVectorCode (VectorCode widest) noexcept;

    // The instruction set the block routines use now, and its name.
    static VectorCode vectorCodeInUse() noexcept;
    static const char* vectorCodeName (VectorCode code) noexcept;

    // Zero, subnormal, infinite and NaN values become +0.0; everything else passes unchanged.
    static double flush (double v) noexcept;

    // The high-pass corner (rad/s) of each voicing, per mode.
    static double highPassCorner (bool duo, int colour) noexcept;

    // Writes a second-order Butterworth design into section k.
    void designLowPass (int k, double omega, double sampleRate) noexcept;
    void designHighPass (int k, double omega, double sampleRate) noexcept;

    // Runs section k (direct form I) on an already flushed input and returns its flushed output.
    double runSection (int k, double x) noexcept;

private:
    // The follower coefficient exp(-1000 / (rate x 300)) of the last sample rate a standard block
    // ran at, so that a block evaluates exp only when the rate changes.
    double followerCoefficient (double sampleRate) noexcept;

    bool hasFollowerCoefficient = false;
    double followerCoefficientRate = 0.0;
    double cachedFollowerCoefficient = 0.0;

    // The last design of each filter type with the corner and rate it was made for, so that a
    // block evaluates the sine and cosine only when they change; every section still receives
    // the design in every block.
    struct SectionDesign
    {
        bool valid = false;
        double omega = 0.0, sampleRate = 0.0;
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    SectionDesign lowPassDesign, highPassDesign;

    // Gives sections `sections` the design, computing it in the first of them when it is not cached.
    void applyDesign (SectionDesign& cache, bool highPass, double omega, double sampleRate, std::initializer_list<int> sections) noexcept;
};
