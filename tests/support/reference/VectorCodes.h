#pragma once

// Running a test body on each instruction set the engine's block routines can choose.

#include "engine/CDSP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brovanta::testing
{
// The instruction sets to test: AVX-512, AVX2 (each where the processor has it; otherwise the
// widest it has) and the SSE2 baseline; a plain-array build of the engine has only the one code.
inline std::vector<CDSP::VectorCode> vectorCodesToTest()
{
#if defined(BROVANTA_ENGINE_PLAIN_ARRAYS)
    return { CDSP::VectorCode::baseline };
#else
    return { CDSP::VectorCode::avx512, CDSP::VectorCode::avx2, CDSP::VectorCode::baseline };
#endif
}

// A fixture that caps the engine at its parameter's instruction set for the length of the test.
class VectorCodeTest : public ::testing::TestWithParam<CDSP::VectorCode>
{
protected:
    void SetUp() override { CDSP::limitVectorCode (GetParam()); }
    void TearDown() override { CDSP::limitVectorCode (CDSP::VectorCode::avx512); }

    // The seed and the code in use, for failure messages.
    std::string context (uint32_t seed) const
    {
        return "seed " + std::to_string (seed) + ", " + CDSP::vectorCodeName (CDSP::vectorCodeInUse()) + " code";
    }
};

// Test names: UpToAvx512, UpToAvx2, Baseline.
inline std::string vectorCodeTestName (const ::testing::TestParamInfo<CDSP::VectorCode>& info)
{
    switch (info.param)
    {
        case CDSP::VectorCode::avx512: return "UpToAvx512";
        case CDSP::VectorCode::avx2: return "UpToAvx2";
        case CDSP::VectorCode::baseline: break;
    }

    return "Baseline";
}
} // namespace brovanta::testing
