/*
 * Keeps an X connection open to tell the refresh rate of the window's monitor and notice changes
 * to it. A null display_ means nothing is watched: Rate then gives 0/1 and TakeChange false.
 */
#include "platform/displays/window/window_monitor.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/displays/x_monitor_rate.h"

namespace host {

void WindowMonitor::Watch(SDL_Window* window) {
    Forget();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // A connection apart from SDL's, so TakeChange can drain its queue without swallowing SDL's
    // events.
    display_ = XOpenDisplay(DisplayString(info.info.x11.display));
    if (!display_) return;
    if (!WatchXMonitors(display_)) return Forget();
    window_ = info.info.x11.window;
#else
    (void)window;
#endif
}

void WindowMonitor::Forget() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
}

RefreshRate WindowMonitor::Rate() const { return display_ ? XMonitorRate(display_, window_) : RefreshRate{0, 1}; }

bool WindowMonitor::TakeChange() {
    bool changed = false;
    // XPending guards XNextEvent, which would block on an empty queue.
    while (display_ && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        changed |= TakeXMonitorChange(display_, &event);
    }
    return changed;
}

}  // namespace host
