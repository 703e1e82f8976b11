#pragma once

#include <string>

namespace brovanta::hosting
{
// Makes a bare X server (such as Xvfb without a window manager) look like a desktop session to
// the programs on it: the window-manager atoms that JUCE only reads when a window manager has
// created them (the work area, frame extents, window hints) exist, and one connection stays open
// for the life of the process, so that the server does not reset and forget them between test
// programs. Harmless on a real desktop. Call it before the first window opens; it does nothing
// without a display, or after leaveDisplayBare().
void prepareHeadlessDisplay();

// For a test of what happens on a server where no window manager has ever run: from now on,
// prepareHeadlessDisplay() leaves the server as it is.
void leaveDisplayBare();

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
