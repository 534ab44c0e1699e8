// The SDL window that shows the emulated PC's screen: shaped as a VGA
// monitor shows mode 13h (4:3, letterboxed, sharp), full screen on Alt+Enter,
// its keys read through the shared key table. Every call comes from one
// thread, the window's own.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_H

#include <SDL.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/displays/window/window_drawing.h"
#include "platform/displays/window/window_full_screen.h"
#include "platform/displays/window/window_keys.h"
#include "platform/displays/window/window_monitor.h"
#include "platform/emulated/refresh_rate.h"
#include "platform/emulated/screen_picture.h"

namespace host {

// What the person asked for in the window, for the run to act on: a
// keystroke, Ctrl+Break, a screenshot, a mouse button pressed, or the window's
// close button.
struct WindowInput {
    enum Kind { kKeystroke, kCtrlBreak, kScreenshot, kClick, kClose } kind;
};

class Window {
public:
    Window() = default;
    ~Window() { Close(); }
    // It owns the SDL window: a copy would close it twice.
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL's video on a desktop (X11 or Wayland) and creates the
    // window, hidden, at the largest multiple of 320x240 within 90% of the
    // desktop. False with a one-line reason, SDL shut down again, when there
    // is no desktop or the video driver shows no window to a person.
    bool Open(std::string* reason);
    void Show();
    // Destroys the window and shuts SDL down; again is harmless.
    void Close();

    const std::string& drawing() const { return drawing_; }
    void WindowSize(int* w, int* h) const { SDL_GetWindowSize(window_, w, h); }

    // The picture through its palette, then shown.
    void Present(const IndexedPicture& picture);
    // Draws the last picture again, whole window when something asked for it
    // (exposure, resize), otherwise the picture's rectangle.
    void Redraw();
    // Handles what the window has had since the last call and returns at
    // once; keys, clicks and the close box become inputs.
    void Pump(std::vector<WindowInput>* inputs);

    // The refresh of the display the window is on: exact where X's RandR
    // states it, else as SDL reports it ({0, 1} when it does not know).
    RefreshRate DisplayRate() const;
    // True once after the window may have come onto another display or the
    // display's mode changed, for another look at DisplayRate.
    bool TakeDisplayChange();
    // Presents in step with the display's refresh, or not; true when the
    // presents now wait for the refresh (only a renderer can).
    bool SetVsync(bool on);

private:
    bool StartVideo(std::string* reason);
    bool ChooseDrawing(std::string* reason);
    bool UseSurface(SDL_Renderer* renderer, std::string* reason);
    bool CreateWindow(std::string* reason);
    bool Fail(const std::string& why, std::string* reason);
    void ToggleFullScreen();
    void Handle(const SDL_Event& event, std::vector<WindowInput>* inputs);
    static void AddKeystrokes(int count, std::vector<WindowInput>* inputs);

    SDL_Window* window_ = nullptr;
    int width_ = 320, height_ = 240;
    std::string drawing_ = "unknown";
    std::unique_ptr<WindowDrawing> back_end_;
    WindowPicture picture_;
    bool needs_redraw_ = false;
    bool display_changed_ = false;
    WindowMonitor monitor_;
    UnnamedKeyPresses unnamed_keys_;
    WindowFullScreen full_screen_;
};

}  // namespace host

#endif
