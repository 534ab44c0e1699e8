#include "platform/displays/window/window.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/displays/window/window_keys.h"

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
    const int scale = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240));
    width_ = 320 * scale;
    height_ = 240 * scale;
    if (!CreateWindow(reason) || !ChooseDrawing(reason)) return false;
    // Keys are read as key presses, not composed by an input method. Yet the
    // text and the X server's own key presses stay on: they are all SDL
    // reports of a key it could not name.
    SDL_StopTextInput();
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

void Window::Show() {
    SDL_ShowWindow(window_);
    needs_redraw_ = true;
    Redraw();
}

void Window::Close() {
    DestroyTextures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();  // also undoes a failed SDL_Init and clears the hints
}

void Window::Present(const IndexedPicture& picture) {
    ToArgb(picture, &argb_);
    if (picture.width != picture_w_ || picture.height != picture_h_) {
        DestroyTextures();
        needs_redraw_ = true;
    }
    picture_w_ = picture.width;
    picture_h_ = picture.height;
    uploaded_ = false;
    Redraw();
}

void Window::Redraw() {
    if (renderer_)
        RedrawWithRenderer();
    else
        RedrawOnSurface();
    needs_redraw_ = false;
}

void Window::Pump(std::vector<WindowInput>* inputs) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, inputs);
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
        return UseSurface(reason);
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) {
        const std::string error = SDL_GetError();
        if (chosen) return Fail("cannot draw in a window: " + error, reason);
        drawing_ = "window surface (no renderer: " + error + ")";
        return UseSurface(reason);
    }
    drawing_ = info.name;
    render_targets_ = info.flags & SDL_RENDERER_TARGETTEXTURE;
    max_texture_w_ = info.max_texture_width > 0 ? info.max_texture_width : 16384;
    max_texture_h_ = info.max_texture_height > 0 ? info.max_texture_height : 16384;
    std::string gl;
    if (!SDL_strncasecmp(info.name, "opengl", 6) && SoftwareOpenGl(&gl)) {
        if (chosen) {
            drawing_ += " (" + gl + ")";
        } else {
            drawing_ = "window surface (OpenGL is " + gl + ")";
            return UseSurface(reason);
        }
    }
    return true;
}

// A fresh window with no OpenGL about it, and a plain X11 shared memory
// image (or the platform's own) behind its surface.
bool Window::UseSurface(std::string* reason) {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!CreateWindow(reason)) return false;
    if (!SDL_GetWindowSurface(window_)) return Fail(std::string("cannot draw in a window: ") + SDL_GetError(), reason);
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

void Window::DestroyTextures() {
    if (screen_) SDL_DestroyTexture(screen_);
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    screen_ = upscaled_ = nullptr;
    upscaled_w_ = upscaled_h_ = 0;
}

// The part of the window's w x h pixels that lies on its display: all of
// it, unless the window is larger than the screen or hangs off its edge.
// Only that part can be seen, so only that part is drawn.
Rectangle Window::VisiblePart(int w, int h) const {
    const Rectangle all = {0, 0, w, h};
    int x = 0, y = 0, window_w = 0, window_h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &window_w, &window_h);
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || window_w <= 0 || window_h <= 0) return all;
    // In the surface's pixels, which may be more than the window's points.
    const double sx = double(w) / window_w, sy = double(h) / window_h;
    const Rectangle screen = {int((bounds.x - x) * sx), int((bounds.y - y) * sy), int(bounds.w * sx + 1),
                              int(bounds.h * sy + 1)};
    return Intersection(all, screen);
}

void Window::RedrawOnSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const Rectangle rect = FourThirdsRect(surface->w, surface->h);
    const Rectangle visible = VisiblePart(surface->w, surface->h);
    // A new surface (after a resize) starts with nothing in it, and a part
    // that comes into view may hold nothing yet.
    const bool fresh = surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_ ||
                       !SameRectangle(visible, visible_);
    const bool whole = needs_redraw_ || fresh;
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    visible_ = visible;
    if (visible.w == 0 || visible.h == 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (fresh) {
        const SDL_Rect fill = {visible.x, visible.y, visible.w, visible.h};
        SDL_FillRect(surface, &fill, SDL_MapRGB(surface->format, 0, 0, 0));
        scaler_.Forget();
    }
    std::vector<SharpScaler::Rows> written;
    Rectangle part = {0, 0, 0, 0};
    if (!argb_.empty() && rect.w > 0 && rect.h > 0) {
        scaler_.Prepare(picture_w_, picture_h_, rect.w, rect.h);
        scaler_.Clip({visible.x - rect.x, visible.y - rect.y, visible.w, visible.h});
        part = scaler_.part();
    }
    if (part.w > 0 && part.h > 0) {
        const int bytes = surface->format->BytesPerPixel;
        uint8_t* at = static_cast<uint8_t*>(surface->pixels) + size_t(rect.y + part.y) * size_t(surface->pitch) +
                      size_t(rect.x + part.x) * size_t(bytes);
        const uint32_t format = surface->format->format;
        if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
            written = scaler_.Scale(argb_.data(), at, surface->pitch);
        } else {
            converted_.resize(size_t(part.w) * size_t(part.h));
            written = scaler_.Scale(argb_.data(), reinterpret_cast<uint8_t*>(converted_.data()), part.w * 4);
            for (const SharpScaler::Rows& rows : written)
                SDL_ConvertPixels(part.w, rows.end - rows.first, SDL_PIXELFORMAT_ARGB8888,
                                  &converted_[size_t(rows.first - part.y) * size_t(part.w)], part.w * 4, format,
                                  at + size_t(rows.first - part.y) * size_t(surface->pitch), surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        if (SameRectangle(visible, {0, 0, surface->w, surface->h})) {
            SDL_UpdateWindowSurface(window_);
        } else {
            const SDL_Rect shown = {visible.x, visible.y, visible.w, visible.h};
            SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
        }
        return;
    }
    std::vector<SDL_Rect> changed;
    for (const SharpScaler::Rows& rows : written)
        changed.push_back({rect.x + part.x, rect.y + rows.first, part.w, rows.end - rows.first});
    if (!changed.empty()) SDL_UpdateWindowSurfaceRects(window_, changed.data(), int(changed.size()));
}

void Window::RedrawWithRenderer() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!argb_.empty() && UploadPicture()) {
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        const Rectangle r = FourThirdsRect(out_w, out_h);
        const SDL_Rect rect = {r.x, r.y, r.w, r.h};
        SDL_Texture* source = Sharpened(rect);
        SDL_RenderCopy(renderer_, source, nullptr, &rect);
    }
    SDL_RenderPresent(renderer_);
}

bool Window::UploadPicture() {
    if (!screen_) {
        screen_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture_w_, picture_h_);
        if (!screen_) return false;
        SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
        uploaded_ = false;
    }
    if (!uploaded_) uploaded_ = SDL_UpdateTexture(screen_, nullptr, argb_.data(), picture_w_ * 4) == 0;
    return uploaded_;
}

// Sharp scaling on the GPU: the picture blown up by whole pixels,
// nearest-neighbour, to at least the rectangle's size, which the final
// copy brings to the rectangle with linear filtering. The blow-up stops at
// the display's size: beyond it the linear copy's blur is under a pixel of
// the screen anyway, and a window far larger than the screen must not make
// a texture to match.
SDL_Texture* Window::Sharpened(const SDL_Rect& rect) {
    if (!render_targets_) return screen_;
    int limit_w = max_texture_w_, limit_h = max_texture_h_;
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        // Whole pixels up to the next multiple past the screen.
        limit_w = std::min(limit_w, bounds.w + picture_w_);
        limit_h = std::min(limit_h, bounds.h + picture_h_);
    }
    int fx = (rect.w + picture_w_ - 1) / picture_w_, fy = (rect.h + picture_h_ - 1) / picture_h_;
    fx = std::max(1, std::min(fx, limit_w / picture_w_));
    fy = std::max(1, std::min(fy, limit_h / picture_h_));
    if (fx == 1 && fy == 1) return screen_;
    if (!upscaled_ || upscaled_w_ != fx * picture_w_ || upscaled_h_ != fy * picture_h_) {
        if (upscaled_) SDL_DestroyTexture(upscaled_);
        upscaled_w_ = fx * picture_w_;
        upscaled_h_ = fy * picture_h_;
        upscaled_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, upscaled_w_, upscaled_h_);
        if (!upscaled_) {
            upscaled_w_ = upscaled_h_ = 0;
            return screen_;
        }
        SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer_, upscaled_) != 0) return screen_;
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return upscaled_;
}

void Window::ToggleFullScreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
        SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    needs_redraw_ = true;
}

void Window::AddKeystrokes(int count, std::vector<WindowInput>* inputs) {
    for (int k = 0; k < count; ++k) inputs->push_back({WindowInput::kKeystroke});
}

void Window::Handle(const SDL_Event& event, std::vector<WindowInput>* inputs) {
    AddKeystrokes(unnamed_keys_.Event(event), inputs);
    switch (event.type) {
    case SDL_QUIT:
        // Closing the window is a keystroke: the program ends as after any key.
        inputs->push_back({WindowInput::kKeystroke});
        break;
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
        DestroyTextures();
        needs_redraw_ = true;
        break;
    case SDL_RENDER_TARGETS_RESET: needs_redraw_ = true; break;
    default: break;
    }
}

RefreshRate Window::DisplayRate() const {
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

bool Window::SetVsync(bool on) { return renderer_ && SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0 && on; }

}  // namespace host
