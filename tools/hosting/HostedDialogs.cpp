/*
 * Finds a top-level window of this process that was not shown before, and reads its contents.
 * listTopLevelWindows opens a fresh connection on each call. captureNewWindow takes the caller's
 * snapshot and polls that list every 20 ms, running the message loop between polls, until a window
 * missing from the snapshot appears or the deadline passes.
 */
#include "HostedDialogs.h"
#include "EditorOnScreen.h"
#include "XWindows.h"

#include <algorithm>

namespace brovanta::hosting
{
std::vector<unsigned long> listTopLevelWindows()
{
    const XConnection connection;

    if (connection.display == nullptr)
        return {};

    const auto shown = shownTopLevelWindowsOfThisProcess (connection.display);
    return { shown.begin(), shown.end() };
}

juce::Image captureNewWindow (const std::vector<unsigned long>& before, int timeoutMilliseconds, int settleMilliseconds, juce::String& error)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    for (;;)
    {
        for (const auto window : listTopLevelWindows())
        {
            if (std::find (before.begin(), before.end(), window) != before.end())
                continue;

            EditorOnScreen::settle (settleMilliseconds);

            const XConnection connection;
            const auto bounds = screenBoundsOf (connection.display, (::Window) window);

            // A window that vanished between listing and measuring ends this scan; the loop waits
            // 20 ms and scans a fresh list.
            if (bounds.isEmpty())
                break;

            // The window's own contents: on a display shared with other programs, their windows
            // may lie over it.
            return readWindow (window, bounds.withZeroOrigin(), error);
        }

        // The deadline is checked only after a full scan, so even a zero timeout gets one look.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            error = "no new window appeared within " + juce::String (timeoutMilliseconds) + " ms";
            return {};
        }

        EditorOnScreen::settle (20);
    }
}
} // namespace brovanta::hosting
