// brovanta-bench: how long Brovanta's engine and its whole float processBlock take per stereo
// frame, against the plain reference engine timed on the same data in the same run.
//
// For every mode, sample rate and block size, the variants (engine alone and whole processBlock,
// each with the reference beside it, on noise, music-like material and silence) take turns, one
// repetition each, until every variant has its repetitions; each figure is the median. Ratios are
// the median of the ratios of neighbouring repetitions, so a machine that gets busier or quieter
// during the run moves both sides of a ratio alike; so are the whole-block and silence shares,
// from fast rows timed moments apart. Times are the CPU time of the benchmarking thread, so time
// slices given to other programs do not count.
//
// With --blocks it times single blocks instead: the block in which each change a host makes lands,
// beside a steady block (BlockCosts.cpp, the cases in BlockCases.cpp).
#include "BlockCosts.h"
#include "CpuModel.h"
#include "EngineOracle.h"
#include "JsonText.h"
#include "Median.h"
#include "Random.h"
#include "Stereo.h"

#include "engine/CDSP.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using brovanta::bench::cpuModel;
using brovanta::bench::jsonString;
using brovanta::bench::median;
using brovanta::testing::Random;
using brovanta::testing::silence;
using brovanta::testing::Stereo;

const char* const usageText =
    "usage: brovanta-bench [--blocks] [--quick] [--json] [--vectors avx512|avx2|baseline]\n"
    "\n"
    "Times Brovanta's engine and its whole float processBlock in nanoseconds per stereo frame,\n"
    "in standard and DUO mode, at 44.1, 48 and 96 kHz, in blocks of 64, 512 and 4096 samples, on\n"
    "white noise, a synthesised music-like mix and digital silence, each beside the reference\n"
    "engine run on the same data, and checks the speed targets.\n"
    "\n"
    "  --blocks  instead, the cost of single processBlock calls at 48 kHz in blocks of 512 and at\n"
    "            44.1 kHz in blocks of 64: the block in which each change a host makes lands\n"
    "            (colour, DUO, enable, width, state, prepareToPlay, sample rate) beside a steady\n"
    "            block, and checks that none costs more than twice its steady block at 512\n"
    "  --quick   fewer and shorter repetitions (a smoke run of a few seconds)\n"
    "  --json    print the results as JSON instead of a table\n"
    "  --vectors the widest instruction set the engine may use (default: the widest the\n"
    "            processor has)\n";

constexpr int colour = 1;
constexpr float width = 0.7f;

enum class Material
{
    noise,
    music,
    silence
};

const Material materials[] = { Material::noise, Material::music, Material::silence };

const char* nameOf (Material material)
{
    switch (material)
    {
        case Material::noise: return "noise";
        case Material::music: return "music";
        case Material::silence: return "silence";
    }

    return "";
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

//==================================================================================================
// Test material, made the same way at every rate.

Stereo makeMaterial (Material material, double rate, int frames)
{
    const auto length = static_cast<size_t> (frames);
    auto signal = silence (length);
    Random random (20240611u);

    if (material == Material::noise)
    {
        for (size_t i = 0; i < length; ++i)
        {
            signal.left[i] = 0.5 * random.uniform();
            signal.right[i] = 0.5 * random.uniform();
        }
    }
    else if (material == Material::music)
    {
        // A small mix: a centred bass line, a chord spread across the stereo field, a hi-hat and
        // a little room-like decorrelation, with note envelopes, at about -12 dBFS.
        const double twoPi = 6.283185307179586;
        const double chord[] = { 220.0, 277.18, 329.63, 440.0 };
        const double pan[] = { 0.2, 0.8, 0.35, 0.65 };
        const double beat = 0.5; // seconds
        double hatLevel = 0.0;
        double roomL = 0.0, roomR = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            const double inBeat = std::fmod (t, beat);
            const double bassHz = (static_cast<int> (t / beat) % 4 == 3) ? 73.42 : 55.0;
            const double bass = 0.25 * std::exp (-3.0 * inBeat)
                                * (std::sin (twoPi * bassHz * t) + 0.3 * std::sin (twoPi * 2.0 * bassHz * t));

            double chordL = 0.0, chordR = 0.0;
            const double chordEnvelope = 0.06 * (0.6 + 0.4 * std::exp (-2.0 * std::fmod (t, 2.0 * beat)));

            for (size_t n = 0; n < 4; ++n)
            {
                const double tone = std::sin (twoPi * chord[n] * t) + 0.25 * std::sin (twoPi * 3.0 * chord[n] * t + 0.3);
                chordL += chordEnvelope * (1.0 - pan[n]) * tone;
                chordR += chordEnvelope * pan[n] * tone;
            }

            if (std::fmod (t, beat / 2.0) < 1.0 / rate)
                hatLevel = 0.08;

            hatLevel *= 0.9995;
            const double hat = hatLevel * random.uniform();

            roomL = 0.999 * roomL + 0.002 * random.uniform();
            roomR = 0.999 * roomR + 0.002 * random.uniform();

            signal.left[i] = bass + chordL + 0.7 * hat + roomL;
            signal.right[i] = bass + chordR + 1.0 * hat + roomR;
        }
    }

    return signal;
}

//==================================================================================================
// The four things timed: the engine alone and the whole float processBlock, each fast and reference.

// One variant: set up, then run the whole prepared signal through in blocks (the timed part).
class Variant
{
public:
    virtual ~Variant() = default;
    virtual void restoreInput() = 0;
    virtual void run() = 0;
};

struct Setup
{
    bool duo;
    double rate;
    int blockSize;
    const Stereo* material;
};

// The shipped engine: the block design, then the block routine on double channels.
class FastEngine final : public Variant
{
public:
    explicit FastEngine (const Setup& s)
        : setup (s), left (s.material->left), right (s.material->right),
          widths (static_cast<size_t> (s.blockSize), static_cast<double> (width))
    {
        engine.prepare (setup.rate);
    }

    void restoreInput() override
    {
        std::copy (setup.material->left.begin(), setup.material->left.end(), left.begin());
        std::copy (setup.material->right.begin(), setup.material->right.end(), right.begin());
    }

    void run() override
    {
        const auto frames = static_cast<int> (left.size());

        for (int start = 0; start < frames; start += setup.blockSize)
        {
            const auto length = std::min (setup.blockSize, frames - start);
            auto* l = left.data() + start;
            auto* r = right.data() + start;
            engine.designBlock (setup.duo, colour, setup.rate);

            if (setup.duo)
                engine.processDuoBlock (l, r, l, r, widths.data(), length, setup.rate);
            else
                engine.processStandardBlock (l, r, l, r, widths.data(), length, setup.rate);
        }
    }

private:
    Setup setup;
    CDSP engine;
    std::vector<double> left, right, widths;
};

// The reference engine driven the same way: the design, then the per-sample routine.
class ReferenceEngine final : public Variant
{
public:
    explicit ReferenceEngine (const Setup& s) : setup (s), left (s.material->left), right (s.material->right)
    {
        engine.prepare (setup.rate);
    }

    void restoreInput() override
    {
        std::copy (setup.material->left.begin(), setup.material->left.end(), left.begin());
        std::copy (setup.material->right.begin(), setup.material->right.end(), right.begin());
    }

    void run() override
    {
        const auto frames = static_cast<int> (left.size());
        const auto w = static_cast<double> (width);

        for (int start = 0; start < frames; start += setup.blockSize)
        {
            const auto end = std::min (start + setup.blockSize, frames);
            engine.design (setup.duo, colour, setup.rate);

            for (auto i = static_cast<size_t> (start); i < static_cast<size_t> (end); ++i)
            {
                if (setup.duo)
                    engine.DoProcess (left[i], right[i], &left[i], &right[i], setup.rate, w);
                else
                    engine.wide2 (left[i], right[i], &left[i], &right[i], w, setup.rate);
            }
        }
    }

private:
    Setup setup;
    oracle::OracleEngine engine;
    std::vector<double> left, right;
};

// Float channels holding the material, shared by the two processBlock variants.
class FloatChannels
{
public:
    explicit FloatChannels (const Stereo& m) : material (m), left (m.left.size()), right (m.right.size()) {}

    void restore()
    {
        std::transform (material.left.begin(), material.left.end(), left.begin(), [] (double x) { return static_cast<float> (x); });
        std::transform (material.right.begin(), material.right.end(), right.begin(), [] (double x) { return static_cast<float> (x); });
    }

    int frames() const { return static_cast<int> (left.size()); }

    const Stereo& material;
    std::vector<float> left, right;
};

// The plug-in's processor as a host drives it: float blocks through processBlock.
class FastProcessor final : public Variant
{
public:
    explicit FastProcessor (const Setup& s) : setup (s), channels (*s.material)
    {
        processor.setRateAndBufferSizeDetails (setup.rate, setup.blockSize);
        processor.prepareToPlay (setup.rate, setup.blockSize);
        *processor.enableParam = true;
        *processor.duoParam = setup.duo;
        *processor.colorParam = colour;
        *processor.mainParam = width;
    }

    void restoreInput() override { channels.restore(); }

    void run() override
    {
        const auto frames = channels.frames();
        float* pointers[] = { channels.left.data(), channels.right.data() };

        for (int start = 0; start < frames; start += setup.blockSize)
        {
            const auto length = std::min (setup.blockSize, frames - start);
            juce::AudioBuffer<float> block (pointers, 2, start, length);
            processor.processBlock (block, midi);
        }
    }

private:
    Setup setup;
    FloatChannels channels;
    BrovantaAudioProcessor processor;
    juce::MidiBuffer midi;
};

// The reference engine's float processBlock (a double copy of the block, processed and copied back).
class ReferenceProcessor final : public Variant
{
public:
    explicit ReferenceProcessor (const Setup& s) : setup (s), channels (*s.material)
    {
        engine.prepare (setup.rate);
    }

    void restoreInput() override { channels.restore(); }

    void run() override
    {
        const auto frames = channels.frames();
        const oracle::BlockSettings settings { true, setup.duo, colour };

        for (int start = 0; start < frames; start += setup.blockSize)
        {
            const auto length = std::min (setup.blockSize, frames - start);
            float* pointers[] = { channels.left.data() + start, channels.right.data() + start };
            engine.processBlock (pointers, 2, 2, length, settings, width, setup.rate);
        }
    }

private:
    Setup setup;
    FloatChannels channels;
    oracle::OracleEngine engine;
};

//==================================================================================================

struct Options
{
    bool quick = false;
    bool json = false;
    bool blocks = false;
    int repetitions = 31;
    double seconds = 1.0;
    double minimumTimedSeconds = 0.005;
};

// One row of the results: a path, mode, rate, block size and material, fast beside reference.
// The shares compare two fast rows timed moments apart in the same repetition (median over the
// repetitions): for an engine row, the whole processBlock on the same material over the engine
// alone; for a silence row, silence over noise on the same path.
struct Result
{
    std::string path, mode, material;
    double rate;
    int blockSize;
    double fastNs, referenceNs, ratio;
    double wholeShare = 0.0, silenceShare = 0.0;
};

// Times one mode, rate and block size: every path and material, fast and reference, in turn.
std::vector<Result> measureGroup (bool duo, double rate, int blockSize, const Options& options)
{
    const auto frames = static_cast<int> (rate * options.seconds);
    std::vector<Stereo> signals;

    for (auto material : materials)
        signals.push_back (makeMaterial (material, rate, frames));

    struct Slot
    {
        std::string path;
        Material material;
        std::unique_ptr<Variant> fast, reference;
        std::vector<double> fastNs, referenceNs, ratios;
    };

    std::vector<Slot> slots;

    for (size_t m = 0; m < std::size (materials); ++m)
    {
        const Setup setup { duo, rate, blockSize, &signals[m] };
        slots.push_back ({ "engine", materials[m], std::make_unique<FastEngine> (setup), std::make_unique<ReferenceEngine> (setup), {}, {}, {} });
        slots.push_back ({ "processBlock", materials[m], std::make_unique<FastProcessor> (setup), std::make_unique<ReferenceProcessor> (setup), {}, {}, {} });
    }

    // One timing: the material is run as often as it takes to fill a few milliseconds, so that the
    // fastest rows (silence takes well under a millisecond) are not one interrupt away from an
    // outlier. Restoring the input between runs is not timed.
    const auto minimumSeconds = options.minimumTimedSeconds;

    const auto timeOnce = [frames, minimumSeconds] (Variant& variant)
    {
        double seconds = 0.0;
        int runs = 0;

        do
        {
            variant.restoreInput();
            const auto start = threadSeconds();
            variant.run();
            seconds += threadSeconds() - start;
            ++runs;
        } while (seconds < minimumSeconds);

        return seconds * 1.0e9 / (static_cast<double> (frames) * runs);
    };

    // One untimed pass each warms the caches and the engines' state.
    for (auto& slot : slots)
    {
        timeOnce (*slot.fast);
        timeOnce (*slot.reference);
    }

    for (int repetition = 0; repetition < options.repetitions; ++repetition)
    {
        for (auto& slot : slots)
        {
            // Alternate which of the two goes first, so neither always runs on a warmer cache.
            double fastNs = 0.0, referenceNs = 0.0;

            if (repetition % 2 == 0)
            {
                fastNs = timeOnce (*slot.fast);
                referenceNs = timeOnce (*slot.reference);
            }
            else
            {
                referenceNs = timeOnce (*slot.reference);
                fastNs = timeOnce (*slot.fast);
            }

            slot.fastNs.push_back (fastNs);
            slot.referenceNs.push_back (referenceNs);
            slot.ratios.push_back (referenceNs / fastNs);
        }
    }

    // Slots come in pairs per material (engine, then processBlock), noise first.
    const auto shareOf = [&] (const Slot& over, const Slot& under)
    {
        std::vector<double> shares;

        for (size_t i = 0; i < over.fastNs.size(); ++i)
            shares.push_back (over.fastNs[i] / under.fastNs[i]);

        return median (shares);
    };

    std::vector<Result> results;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto& slot = slots[i];
        Result result { slot.path, duo ? "DUO" : "standard", nameOf (slot.material), rate, blockSize,
                        median (slot.fastNs), median (slot.referenceNs), median (slot.ratios) };

        if (slot.path == "engine")
            result.wholeShare = shareOf (slots[i + 1], slot);

        if (slot.material == Material::silence)
            result.silenceShare = shareOf (slot, slots[i % 2]);

        results.push_back (result);
    }

    return results;
}

// A speed target, its worst case over the run and whether it was met.
struct Target
{
    std::string name, worstCase;
    double worst, limit;
    bool atLeast;

    bool met() const { return atLeast ? worst >= limit : worst <= limit; }
};

std::vector<Target> checkTargets (const std::vector<Result>& results)
{
    Target standard { "standard engine: reference / fast", "", 1.0e300, 6.0, true };
    Target duo { "DUO engine: reference / fast", "", 1.0e300, 2.0, true };
    Target wholeBlock { "whole float processBlock / engine alone", "", 0.0, 1.2, false };
    Target silence { "silence / noise (fast, same path and setup)", "", 0.0, 1.05, false };

    const auto describe = [] (const Result& r)
    {
        return r.path + ", " + r.mode + ", " + std::to_string (static_cast<int> (r.rate)) + " Hz, block " + std::to_string (r.blockSize)
               + ", " + r.material;
    };

    for (const auto& r : results)
    {
        if (r.path == "engine")
        {
            auto& target = r.mode == "DUO" ? duo : standard;

            if (r.ratio < target.worst)
            {
                target.worst = r.ratio;
                target.worstCase = describe (r);
            }

            if (r.wholeShare > wholeBlock.worst)
            {
                wholeBlock.worst = r.wholeShare;
                wholeBlock.worstCase = describe (r);
            }
        }

        if (r.material == "silence" && r.silenceShare > silence.worst)
        {
            silence.worst = r.silenceShare;
            silence.worstCase = describe (r);
        }
    }

    return { standard, duo, wholeBlock, silence };
}


void printJson (const std::string& cpu, const Options& options, const std::vector<Result>& results, const std::vector<Target>& targets)
{
    std::printf ("{\n  \"cpu\": %s,\n  \"engine_code\": %s,\n  \"unit\": \"ns per stereo frame (thread CPU time), median\",\n", jsonString (cpu).c_str(),
                 jsonString (CDSP::vectorCodeName (CDSP::vectorCodeInUse())).c_str());
    std::printf ("  \"repetitions\": %d,\n  \"seconds_per_repetition\": %g,\n  \"minimum_timed_seconds\": %g,\n  \"results\": [\n",
                 options.repetitions, options.seconds, options.minimumTimedSeconds);

    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& r = results[i];
        std::printf ("    {\"path\": %s, \"mode\": %s, \"rate\": %d, \"block\": %d, \"material\": %s, "
                     "\"fast_ns\": %.3f, \"reference_ns\": %.3f, \"ratio\": %.3f, \"whole_over_engine\": %.3f, \"silence_over_noise\": %.3f}%s\n",
                     jsonString (r.path).c_str(), jsonString (r.mode).c_str(), static_cast<int> (r.rate), r.blockSize,
                     jsonString (r.material).c_str(), r.fastNs, r.referenceNs, r.ratio, r.wholeShare, r.silenceShare, i + 1 < results.size() ? "," : "");
    }

    std::printf ("  ],\n  \"targets\": [\n");

    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto& t = targets[i];
        std::printf ("    {\"name\": %s, \"worst\": %.3f, \"limit\": %.3f, \"kind\": %s, \"worst_case\": %s, \"met\": %s}%s\n",
                     jsonString (t.name).c_str(), t.worst, t.limit, t.atLeast ? "\"at least\"" : "\"at most\"",
                     jsonString (t.worstCase).c_str(), t.met() ? "true" : "false", i + 1 < targets.size() ? "," : "");
    }

    std::printf ("  ]\n}\n");
}

void printTable (const std::string& cpu, const Options& options, const std::vector<Result>& results, const std::vector<Target>& targets)
{
    std::printf ("CPU: %s\nEngine code: %s\n", cpu.c_str(), CDSP::vectorCodeName (CDSP::vectorCodeInUse()));
    std::printf ("ns per stereo frame (thread CPU time), median of %d repetitions of %g s of audio (run again until each timing covers %g ms); ratio = reference / fast\n\n",
                 options.repetitions, options.seconds, options.minimumTimedSeconds * 1000.0);
    std::printf ("%-13s %-9s %6s %5s %-8s %9s %11s %7s\n", "path", "mode", "rate", "block", "material", "fast", "reference", "ratio");

    for (const auto& r : results)
        std::printf ("%-13s %-9s %6d %5d %-8s %9.2f %11.2f %6.2fx\n", r.path.c_str(), r.mode.c_str(), static_cast<int> (r.rate),
                     r.blockSize, r.material.c_str(), r.fastNs, r.referenceNs, r.ratio);

    std::printf ("\nTargets (worst case over the run):\n");

    for (const auto& t : targets)
        std::printf ("  %-46s %6.2f %s %4.2f  %s  (%s)\n", t.name.c_str(), t.worst, t.atLeast ? ">=" : "<=", t.limit,
                     t.met() ? "met" : "NOT MET", t.worstCase.c_str());
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument == "--quick")
        {
            options.quick = true;
            options.repetitions = 3;
            options.seconds = 0.05;
            options.minimumTimedSeconds = 0.001;
        }
        else if (argument == "--json")
        {
            options.json = true;
        }
        else if (argument == "--blocks")
        {
            options.blocks = true;
        }
        else if (argument == "--vectors")
        {
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "brovanta-bench: --vectors needs an instruction set (avx512, avx2 or baseline)\n");
                return 2;
            }

            const std::string code (argv[++i]);

            if (code == "avx512")
                CDSP::limitVectorCode (CDSP::VectorCode::avx512);
            else if (code == "avx2")
                CDSP::limitVectorCode (CDSP::VectorCode::avx2);
            else if (code == "baseline")
                CDSP::limitVectorCode (CDSP::VectorCode::baseline);
            else
            {
                std::fprintf (stderr, "brovanta-bench: unknown instruction set '%s' (expected avx512, avx2 or baseline)\n", code.c_str());
                return 2;
            }
        }
        else if (argument == "--help" || argument == "-h")
        {
            std::fputs (usageText, stdout);
            return 0;
        }
        else
        {
            std::fprintf (stderr, "brovanta-bench: unknown option '%s'\n\n%s", argument.c_str(), usageText);
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;

    if (options.blocks)
        return brovanta::bench::reportBlockCosts (options.quick, options.json);

    const auto cpu = cpuModel();
    std::vector<Result> results;

    for (bool duo : { false, true })
    {
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (int blockSize : { 64, 512, 4096 })
            {
                const auto group = measureGroup (duo, rate, blockSize, options);
                results.insert (results.end(), group.begin(), group.end());

                if (! options.json)
                    std::fprintf (stderr, "\rmeasured %zu of 108 rows", results.size());
            }
        }
    }

    if (! options.json)
        std::fprintf (stderr, "\r%40s\r", "");

    const auto targets = checkTargets (results);

    if (options.json)
        printJson (cpu, options, results, targets);
    else
        printTable (cpu, options, results, targets);

    return 0;
}
