#include "HeadlessDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace brovanta::hosting
{
void prepareHeadlessDisplay()
{
    // The connection stays open for the life of the process: a server that loses its last client
    // resets and forgets its atoms.
    static Display* const display = []
    {
        auto* opened = XOpenDisplay (nullptr);

        if (opened != nullptr)
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
                XInternAtom (opened, name, False);

            XFlush (opened);
        }
        return opened;
    }();
    (void) display;
}
} // namespace brovanta::hosting
