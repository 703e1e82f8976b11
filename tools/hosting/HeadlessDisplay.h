#pragma once

#include <string>

namespace brovanta::hosting
{
// A bare X server (such as Xvfb without a window manager) lacks the window-manager atoms that
// JUCE looks up without creating; asking for a property under atom 0 is then a fatal X error.
// This interns them up front, so the server looks like a desktop session; harmless on a real one.
// Call it before the first window opens; it does nothing without a display.
void prepareHeadlessDisplay();

// Makes the X display look like a desktop scaled by a whole factor, the way desktop settings
// daemons publish it: the XSETTINGS values Gdk/WindowScalingFactor and Xft/DPI (owner of the
// _XSETTINGS_S0 selection) and Xft.dpi in the X resources (96 dpi per unit of scale), with the
// work area a window manager publishes if there is none. Programs that start their window system
// while it lives see the scaled desktop. Undone on destruction.
class ScaledDesktopSettings
{
public:
    explicit ScaledDesktopSettings (int scale);
    ~ScaledDesktopSettings();

    // False when there is no display or another program manages the desktop settings.
    bool isActive() const { return settingsWindow != 0; }

    ScaledDesktopSettings (const ScaledDesktopSettings&) = delete;
    ScaledDesktopSettings& operator= (const ScaledDesktopSettings&) = delete;

private:
    void* display = nullptr;
    unsigned long settingsWindow = 0;
    bool hadResources = false, addedWorkArea = false;
    std::string previousResources;
};
} // namespace brovanta::hosting
