#pragma once

// The factory presets: starting points a user finds in the host's preset menu. This table is the
// one place they are written down; at build time brovanta-presets turns each row into an LV2
// preset in the bundle and a .vstpreset file, through the plug-in's own state writer, and the
// tests hold both against it. Every preset switches the plug-in on.
//
// Plain C++ (no JUCE), like Parameters.h, so that the tools and the bundle tests read it too.
namespace brovanta::presets
{
struct FactoryPreset
{
    const char* name; // what hosts list, and the .vstpreset's file name
    const char* symbol; // ends the LV2 preset's URI; hosts store it in sessions, so it never changes
    float width; // Wide, 0 to 1 (in the parameter's steps of 0.001)
    int colour; // Color: 0, 1 or 2
    bool duo; // DUO mode
    const char* purpose; // what it is a starting point for, in a few words
};

inline constexpr FactoryPreset all[] {
    { "Default", "default", 0.0f, 0, false, "the plug-in's fresh state: on, nothing widened" },
    { "Subtle Widen", "subtle-widen", 0.25f, 1, false, "a little air on any stereo source" },
    { "Mix Bus", "mix-bus", 0.15f, 0, false, "the whole mix, low end untouched" },
    { "Vocal Air", "vocal-air", 0.35f, 0, false, "stereo vocals and backing vocals" },
    { "Wide Pads", "wide-pads", 0.7f, 2, false, "pads and synths, wide down to 30 Hz" },
    { "Maximum", "maximum", 1.0f, 2, false, "the widest standard setting" },
    { "Guitar Double", "guitar-double", 0.5f, 1, true, "a mono guitar made into a pair" },
    { "Mono Spread", "mono-spread", 0.8f, 0, true, "any mono source spread across the field" },
};
} // namespace brovanta::presets
