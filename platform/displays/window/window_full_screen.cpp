/*
 * Switches the window into and out of full screen by one of two routes. Toggle first undoes
 * whichever route is in force, and only when neither is does it ask WindowManagerDoesFullScreen
 * which to take. That answer is read afresh from the root window each time, so by_ourselves_, not
 * the window manager's presence, decides the way back.
 */
#include "platform/displays/window/window_full_screen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The root window's property `name` as a list of `type`; empty when absent.
template <typename Each>
void ForEachInRootProperty(Display* display, const char* name, Atom type, Each each) {
    Atom got_type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // True looks the atom up without creating it: None means no client has ever named the
    // property, so it can't be set.
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, type, &got_type, &format,
                           &count, &after, &data) != Success)
        return;
    if (data && got_type == type && format == 32) {
        // Xlib hands format 32 items over as longs, even where a long has 64 bits, so stepping by
        // 32-bit integers would misread the list.
        const long* items = reinterpret_cast<const long*>(data);
        for (unsigned long k = 0; k < count; ++k) each(items[k]);
    }
    if (data) XFree(data);
}
#endif

}  // namespace

bool WindowManagerDoesFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    bool checked = false, full_screen = false;
    ForEachInRootProperty(display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [&](long) { checked = true; });
    const Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    ForEachInRootProperty(display, "_NET_SUPPORTED", XA_ATOM,
                          [&](long atom) { full_screen |= wanted != None && Atom(atom) == wanted; });
    return checked && full_screen;
#else
    (void)window;
    return true;
#endif
}

bool WindowFullScreen::Toggle(SDL_Window* window) {
    // A failed call leaves the window full screen, so nonzero gives true here, while on entering
    // it is zero that does.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return SDL_SetWindowFullscreen(window, 0) != 0;
    if (by_ourselves_) {
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
        by_ourselves_ = false;
        return false;
    }
    if (WindowManagerDoesFullScreen(window))
        return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_Rect screen;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) return false;
    // Saved before the border, position and size change, as afterwards these calls would report
    // the covered screen.
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    by_ourselves_ = true;
    return true;
}

}  // namespace host
