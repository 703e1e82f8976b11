// A stranger's library that happens to use our names: the engine's routines and the embedded
// pictures under the same C++ names as Brovanta's, with other behaviour (an engine that writes
// silence, 8 x 8 magenta pictures). A host that loads such a library into its global scope before
// our bundle (RTLD_GLOBAL, or a user's LD_PRELOAD) must leave Brovanta's sound and picture as
// they are: a bundle that exported these names would bind its own calls to this code.
#include "engine/CDSP.h"

#include <cstring>

namespace
{
template <typename Sample>
void silence (Sample* outL, Sample* outR, int numSamples)
{
    std::memset (outL, 0, sizeof (Sample) * (size_t) numSamples);
    std::memset (outR, 0, sizeof (Sample) * (size_t) numSamples);
}

// An 8 x 8 picture, all magenta.
const unsigned char magentaPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29,
    0xdc, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xf0, 0x1f,
    0x2b, 0x62, 0x18, 0x5a, 0x12, 0x00, 0xd1, 0xa7, 0x7f, 0x81, 0x0a, 0x1f, 0x3f, 0x7d, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82
};
const char* const magenta = reinterpret_cast<const char*> (magentaPng);
} // namespace

// The engine, as a stranger's: silence out, no memory, no design.
CDSP::~CDSP() = default;
void CDSP::prepare (double) {}
void CDSP::designBlock (bool, int, double) {}
void CDSP::wide2 (double, double, double* outL, double* outR, double, double) { *outL = *outR = 0.0; }
void CDSP::DoProcess (double, double, double* outL, double* outR, double, double) { *outL = *outR = 0.0; }
void CDSP::limitVectorCode (VectorCode) noexcept {}
CDSP::VectorCode CDSP::vectorCodeInUse() noexcept { return VectorCode::baseline; }
const char* CDSP::vectorCodeName (VectorCode) noexcept { return "namesake"; }
double CDSP::flush (double) noexcept { return 0.0; }
double CDSP::highPassCorner (bool, int) noexcept { return 1.0; }
void CDSP::designLowPass (int, double, double) noexcept {}
void CDSP::designHighPass (int, double, double) noexcept {}
double CDSP::runSection (int, double) noexcept { return 0.0; }
double CDSP::followerCoefficient (double) noexcept { return 0.0; }
void CDSP::applyDesign (SectionDesign&, bool, double, double, std::initializer_list<int>) noexcept {}

template <>
void CDSP::processStandardBlock<float> (const float*, const float*, float* outL, float* outR, const double*, int n, double) noexcept { silence (outL, outR, n); }
template <>
void CDSP::processStandardBlock<double> (const double*, const double*, double* outL, double* outR, const double*, int n, double) noexcept { silence (outL, outR, n); }
template <>
void CDSP::processDuoBlock<float> (const float*, const float*, float* outL, float* outR, const double*, int n, double) noexcept { silence (outL, outR, n); }
template <>
void CDSP::processDuoBlock<double> (const double*, const double*, double* outL, double* outR, const double*, int n, double) noexcept { silence (outL, outR, n); }

// The embedded pictures, as a stranger's: every one of them 8 x 8 magenta.
namespace BinaryData
{
#define BROVANTA_NAMESAKE_PICTURE(name) extern const char* name; const char* name = magenta;
#define BROVANTA_NAMESAKE_PICTURES(n) \
    BROVANTA_NAMESAKE_PICTURE (temp##n##_png) \
    BROVANTA_NAMESAKE_PICTURE (temp##n##_2x_png) \
    BROVANTA_NAMESAKE_PICTURE (temp##n##_3x_png)
BROVANTA_NAMESAKE_PICTURES (1)
BROVANTA_NAMESAKE_PICTURES (2)
BROVANTA_NAMESAKE_PICTURES (3)
BROVANTA_NAMESAKE_PICTURES (4)
BROVANTA_NAMESAKE_PICTURES (5)
BROVANTA_NAMESAKE_PICTURES (6)
BROVANTA_NAMESAKE_PICTURES (7)
BROVANTA_NAMESAKE_PICTURES (8)
BROVANTA_NAMESAKE_PICTURES (9)
BROVANTA_NAMESAKE_PICTURES (10)
BROVANTA_NAMESAKE_PICTURES (11)
BROVANTA_NAMESAKE_PICTURES (12)
BROVANTA_NAMESAKE_PICTURES (13)
BROVANTA_NAMESAKE_PICTURES (14)

extern const char* namedResourceList[];
extern const char* originalFilenames[];
const char* namedResourceList[] = { "temp1_png" };
const char* originalFilenames[] = { "temp1.png" };

const char* getNamedResource (const char*, int& dataSizeInBytes);
const char* getNamedResource (const char*, int& dataSizeInBytes)
{
    dataSizeInBytes = (int) sizeof (magentaPng);
    return magenta;
}

const char* getNamedResourceOriginalFilename (const char*);
const char* getNamedResourceOriginalFilename (const char*) { return "temp1.png"; }
} // namespace BinaryData
