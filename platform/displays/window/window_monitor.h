// The screen under the window as X's RandR states it: its exact refresh
// (SDL rounds it to whole hertz) and word when a mode changes, which SDL
// neither reports nor lets through to its own connection's events on X11.
// So it keeps a connection of its own to the window's X server. Elsewhere,
// as on Wayland, it knows nothing.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_MONITOR_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_MONITOR_H

#include <SDL.h>

#include "platform/emulated/refresh_rate.h"

struct _XDisplay;  // Xlib's Display

namespace host {

class WindowMonitor {
public:
    WindowMonitor() = default;
    WindowMonitor(const WindowMonitor&) = delete;
    WindowMonitor& operator=(const WindowMonitor&) = delete;
    ~WindowMonitor() { Forget(); }

    // Starts watching the monitors of the window's X server.
    void Watch(SDL_Window* window);
    // Stops, and closes the connection.
    void Forget();
    // The exact refresh under the window's middle; {0, 1} when unknown.
    RefreshRate Rate() const;
    // True once after a monitor's mode may have changed; returns at once.
    bool TakeChange();

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace host

#endif
