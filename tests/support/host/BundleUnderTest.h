#pragma once

#include <cstdlib>
#include <string>

// What the binary-level tests load: the bundles this build made, unless the environment names
// others, as the packaging check does to run the same tests against the bundles a package installs
// (BROVANTA_TEST_VST3_BUNDLE, BROVANTA_TEST_LV2_BUNDLE, and BROVANTA_TEST_VST3_PRESETS for the folder
// of .vstpreset files). Plain C++, for tests that keep JUCE out.
namespace brovanta::testing
{
inline std::string underTest (const char* environmentVariable, const char* built)
{
    const char* named = std::getenv (environmentVariable);
    return named != nullptr && *named != '\0' ? std::string (named) : std::string (built);
}

inline std::string vst3BundleUnderTest()
{
    return underTest ("BROVANTA_TEST_VST3_BUNDLE", BROVANTA_VST3_BUNDLE);
}

inline std::string lv2BundleUnderTest()
{
    return underTest ("BROVANTA_TEST_LV2_BUNDLE", BROVANTA_LV2_BUNDLE);
}

inline std::string vst3PresetsUnderTest()
{
    return underTest ("BROVANTA_TEST_VST3_PRESETS", BROVANTA_VST3_PRESETS_DIR);
}
} // namespace brovanta::testing
