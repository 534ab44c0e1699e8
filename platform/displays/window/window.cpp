#include "platform/displays/window/window.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/displays/window/renderer_drawing.h"
#include "platform/displays/window/surface_drawing.h"
#include "platform/displays/window/window_keys.h"
#include "platform/emulated/four_thirds.h"

namespace host {
namespace {

constexpr char kTitle[] = "ZYK";

bool NonEmpty(const char* text) { return text && *text; }

bool ContainsIgnoringCase(std::string text, const char* word) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text.find(word) != std::string::npos;
}

// The SDL video drivers that show a window to a person. The others (dummy,
// offscreen, and the console's KMS/DRM, which is the terminal display's
// place) would run the intro where nobody sees it or hears its keys.
bool ShowsAWindow(const std::string& driver) {
    return !SDL_strcasecmp(driver.c_str(), "x11") || !SDL_strcasecmp(driver.c_str(), "wayland");
}

// Every name in a comma-separated list of drivers, as SDL_VIDEODRIVER takes
// it, shows a window.
bool OnlyDriversThatShowAWindow(const std::string& list) {
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        if (!ShowsAWindow(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)))
            return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The OpenGL implementation behind the renderer just created, and whether it
// draws on the CPU (Mesa's llvmpipe and softpipe, as under Xvfb or in a VM
// without a GPU driver). There our own scaler into the window's surface
// costs a fraction of the CPU that a software GPU pipeline does.
bool SoftwareOpenGl(std::string* name) {
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    const unsigned char* renderer = get_string(0x1F01);  // GL_RENDERER
    if (!renderer) return false;
    *name = reinterpret_cast<const char*>(renderer);
    for (const char* word : {"llvmpipe", "softpipe", "software", "swrast", "lavapipe"})
        if (ContainsIgnoringCase(*name, word)) return true;
    return false;
}

}  // namespace

bool Window::Open(std::string* reason) {
    if (!StartVideo(reason)) return false;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0)
        usable = {0, 0, 1024, 768};
    // The largest multiple of 320x240 within 90% of the desktop.
    const PictureSize unit = FourThirdsAtScale(1);
    const PictureSize size =
        FourThirdsAtScale(std::max(1, std::min(usable.w * 9 / 10 / unit.width, usable.h * 9 / 10 / unit.height)));
    width_ = size.width;
    height_ = size.height;
    if (!CreateWindow(reason) || !ChooseDrawing(reason)) return false;
    // Keys are read as key presses, not composed by an input method. Yet the
    // text and the X server's own key presses stay on: they are all SDL
    // reports of a key it could not name.
    SDL_StopTextInput();
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    monitor_.Watch(window_);
    return true;
}

void Window::Show() {
    SDL_ShowWindow(window_);
    needs_redraw_ = true;
    Redraw();
}

void Window::Close() {
    monitor_.Forget();
    back_end_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();  // also undoes a failed SDL_Init and clears the hints
}

void Window::Present(const IndexedPicture& picture) {
    ToArgb(picture, &picture_.argb);
    const bool resized = picture.width != picture_.width || picture.height != picture_.height;
    if (resized) needs_redraw_ = true;
    picture_.width = picture.width;
    picture_.height = picture.height;
    if (back_end_) back_end_->PictureChanged(resized);
    Redraw();
}

void Window::Redraw() {
    if (back_end_) back_end_->Draw(picture_, needs_redraw_);
    needs_redraw_ = false;
}

void Window::Pump(std::vector<WindowInput>* inputs) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, inputs);
    if (monitor_.TakeChange()) display_changed_ = true;
    AddKeystrokes(unnamed_keys_.QueueEmpty(), inputs);
    if (needs_redraw_) Redraw();
}

bool Window::StartVideo(std::string* reason) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM are the break key's
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");        // the pacer keeps the time; SetVsync where it follows the display
    // A window needs a desktop, X11 or Wayland, as the session names it;
    // the console and its framebuffer are the terminal display's.
    // SDL_VIDEODRIVER still chooses among them when it names any.
    std::string tried, drivers;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (NonEmpty(chosen)) {
        tried = std::string("SDL_VIDEODRIVER=") + chosen;
        if (!OnlyDriversThatShowAWindow(chosen)) return Fail(tried + " shows no window to a person", reason);
        drivers = chosen;
    } else {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            if (!NonEmpty(value)) continue;
            drivers += std::string(drivers.empty() ? "" : ",") + (name[0] == 'D' ? "x11" : "wayland");
            tried += std::string(tried.empty() ? "" : ", ") + name + "=" + value;
        }
        if (drivers.empty()) return Fail("neither DISPLAY nor WAYLAND_DISPLAY is set", reason);
    }
    // Over the environment: an empty SDL_VIDEODRIVER would otherwise let
    // SDL try every driver it has.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return Fail("cannot open the display (" + tried + "): " + SDL_GetError(), reason);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !ShowsAWindow(driver))
        return Fail(std::string("SDL's video driver ") + (driver ? driver : "(none)") + " shows no window to a person",
                    reason);
    return true;
}

// The SDL renderer where it has a GPU behind it; our scaler into the
// window's surface where it would be a software OpenGL or there is no
// renderer. SDL_RENDER_DRIVER chooses when it is set ("software" meaning
// our scaler).
bool Window::ChooseDrawing(std::string* reason) {
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    const bool chosen = NonEmpty(driver);
    if (chosen && !SDL_strcasecmp(driver, "software")) {
        drawing_ = "window surface (SDL_RENDER_DRIVER=software)";
        return UseSurface(nullptr, reason);
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, 0);
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) {
        const std::string error = SDL_GetError();
        if (chosen) {
            if (renderer) SDL_DestroyRenderer(renderer);
            return Fail("cannot draw in a window: " + error, reason);
        }
        drawing_ = "window surface (no renderer: " + error + ")";
        return UseSurface(renderer, reason);
    }
    drawing_ = info.name;
    std::string gl;
    if (!SDL_strncasecmp(info.name, "opengl", 6) && SoftwareOpenGl(&gl)) {
        if (chosen) {
            drawing_ += " (" + gl + ")";
        } else {
            drawing_ = "window surface (OpenGL is " + gl + ")";
            return UseSurface(renderer, reason);
        }
    }
    back_end_ = std::make_unique<RendererDrawing>(window_, renderer, info);
    return true;
}

// A fresh window with no OpenGL about it, and a plain X11 shared memory
// image (or the platform's own) behind its surface. The renderer tried
// first, if any, goes with the old window.
bool Window::UseSurface(SDL_Renderer* renderer, std::string* reason) {
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!CreateWindow(reason)) return false;
    if (!SDL_GetWindowSurface(window_)) return Fail(std::string("cannot draw in a window: ") + SDL_GetError(), reason);
    back_end_ = std::make_unique<SurfaceDrawing>(window_);
    return true;
}

bool Window::CreateWindow(std::string* reason) {
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return Fail(std::string("cannot open a window: ") + SDL_GetError(), reason);
    SDL_SetWindowMinimumSize(window_, 160, 120);
    return true;
}

bool Window::Fail(const std::string& why, std::string* reason) {
    *reason = why;
    Close();
    return false;
}

void Window::ToggleFullScreen() {
    SDL_ShowCursor(full_screen_.Toggle(window_) ? SDL_DISABLE : SDL_ENABLE);
    needs_redraw_ = true;
}

void Window::AddKeystrokes(int count, std::vector<WindowInput>* inputs) {
    for (int k = 0; k < count; ++k) inputs->push_back({WindowInput::kKeystroke});
}

void Window::Handle(const SDL_Event& event, std::vector<WindowInput>* inputs) {
    AddKeystrokes(unnamed_keys_.Event(event), inputs);
    switch (event.type) {
    case SDL_QUIT: inputs->push_back({WindowInput::kClose}); break;
    case SDL_MOUSEBUTTONDOWN: inputs->push_back({WindowInput::kClick}); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        switch (ActionForSdlKey(event.key)) {
        case KeyAction::kKeystroke: inputs->push_back({WindowInput::kKeystroke}); break;
        case KeyAction::kBreak: inputs->push_back({WindowInput::kCtrlBreak}); break;
        case KeyAction::kFullScreen: ToggleFullScreen(); break;
        case KeyAction::kScreenshot: inputs->push_back({WindowInput::kScreenshot}); break;
        case KeyAction::kNothing: break;
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_MOVED)
            needs_redraw_ = true;
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED || event.window.event == SDL_WINDOWEVENT_MOVED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            display_changed_ = true;
        break;
    case SDL_RENDER_DEVICE_RESET:
        if (back_end_) back_end_->DeviceLost();
        needs_redraw_ = true;
        break;
    case SDL_RENDER_TARGETS_RESET: needs_redraw_ = true; break;
    default: break;
    }
}

RefreshRate Window::DisplayRate() const {
    const RefreshRate exact = monitor_.Rate();
    if (exact.numerator) return exact;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return {uint32_t(mode.refresh_rate), 1};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) return {uint32_t(mode.refresh_rate), 1};
    return {0, 1};
}

bool Window::TakeDisplayChange() {
    const bool changed = display_changed_;
    display_changed_ = false;
    return changed;
}

bool Window::SetVsync(bool on) { return back_end_ && back_end_->SetVsync(on); }

}  // namespace host
