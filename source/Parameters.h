#pragma once

// The plug-in's four automatable parameters: the one place their IDs, display names, ranges and
// defaults are written down. The processor creates them from this table, the editor binds its
// controls by these IDs and names, and the renderer and the tests find them the same way. The IDs
// are what hosts store in projects and automation: they never change.
//
// This header is plain C++ (no JUCE), so that tools reaching the plug-in only through its built
// bundle can use it too.
class BrovantaAudioProcessor;

namespace brovanta::parameters
{
// One automatable parameter as the host sees it. Booleans and the colour index use their natural
// plain range; `step` is the snapping interval of the plain value (0 for switches).
struct Description
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    float step;
};

inline constexpr Description enable { "dbEnable", "Enable", 0.0f, 1.0f, 1.0f, 0.0f };
inline constexpr Description width { "dbMain", "Wide", 0.0f, 1.0f, 0.0f, 0.001f };
inline constexpr Description colour { "dbColor", "Color", 0.0f, 2.0f, 0.0f, 1.0f };
inline constexpr Description duo { "dbDuo", "Duo", 0.0f, 1.0f, 0.0f, 0.0f };

// The order in which the host lists them (after them the plug-in client adds its own "Bypass").
inline constexpr Description all[] { enable, width, colour, duo };

// The ID version hint every parameter is created with.
inline constexpr int versionHint = 0;

// The host's normalised value (0 to 1) for a colour index 0, 1 or 2.
constexpr float normalisedColour (int index) noexcept
{
    return static_cast<float> (index) * 0.5f;
}

// Creates the four parameters on the processor, in the host's order, and points the processor's
// enableParam, mainParam, colorParam and duoParam at them.
void addTo (BrovantaAudioProcessor& processor);
} // namespace brovanta::parameters
