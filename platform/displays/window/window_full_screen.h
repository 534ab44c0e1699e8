// Full screen for zyk's window: asked of the window manager where there is
// one that does it (SDL's way, as desktops expect), and done by the window
// itself on a bare X server, where nobody answers that request and the
// window would stay as it was while SDL drew for the whole screen: then the
// window covers its screen, and goes back where it was.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_FULL_SCREEN_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_FULL_SCREEN_H

#include <SDL.h>

namespace host {

class WindowFullScreen {
public:
    // Full screen, or back; true when the window is full screen after it.
    bool Toggle(SDL_Window* window);

private:
    bool by_ourselves_ = false;  // full screen on a bare X server
    SDL_Rect windowed_ = {0, 0, 0, 0};
};

// Whether a window manager runs on the window's X server that takes the
// request for full screen (it says so in _NET_SUPPORTED, and its check
// window is there). True off X, where the compositor always does.
bool WindowManagerDoesFullScreen(SDL_Window* window);

}  // namespace host

#endif
