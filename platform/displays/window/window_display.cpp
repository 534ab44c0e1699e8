// zyk's window: the emulated PC's screen in an SDL window, shaped as a VGA
// monitor shows mode 13h, paced to the VGA's 70.086 Hz refresh on a steady
// clock, with the window's keys as the BIOS's keystrokes.
#include "platform/displays/displays.h"
#include "platform/displays/window/window_keys.h"
#include "platform/displays/window/window_scaling.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "platform/displays/break_signals.h"
#include "platform/displays/console_transcript.h"
#include "platform/displays/local_clock.h"
#include "platform/displays/retrace_pacer.h"
#include "platform/displays/run_stats.h"
#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

constexpr char kTitle[] = "ZYK";
constexpr int kWaitForKeySliceMs = 100;

bool NonEmpty(const char* text) { return text && *text; }

bool ContainsIgnoringCase(std::string text, const char* word) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text.find(word) != std::string::npos;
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

// The window and how it draws: through an SDL renderer (the GPU) or, where
// the GPU would be a software one, through our scaler into the window's
// surface.
class Window {
public:
    ~Window() { Close(); }

    bool Open(std::string* reason) {
        if (!StartVideo(reason)) return false;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0)
            usable = {0, 0, 1024, 768};
        // The largest multiple of 320x240 within 90% of the desktop.
        const int scale = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240));
        width_ = 320 * scale;
        height_ = 240 * scale;
        if (!CreateWindow(reason) || !ChooseDrawing(reason)) return false;
        SDL_StopTextInput();  // keys are read as key presses, never through an input method
        return true;
    }

    void Show() {
        SDL_ShowWindow(window_);
        needs_redraw_ = true;
        Redraw();
    }

    void Close() {
        DestroyTextures();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_Quit();  // also undoes a failed SDL_Init and clears the hints
    }

    const std::string& drawing() const { return drawing_; }

    void WindowSize(int* w, int* h) const { SDL_GetWindowSize(window_, w, h); }

    // The picture through its palette, then shown.
    void Present(const IndexedPicture& picture) {
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | uint32_t(picture.palette[i][0]) << 16 | uint32_t(picture.palette[i][1]) << 8 |
                         picture.palette[i][2];
        argb_.resize(picture.pixels.size());
        for (size_t k = 0; k < picture.pixels.size(); ++k) argb_[k] = palette[picture.pixels[k]];
        if (picture.width != picture_w_ || picture.height != picture_h_) {
            DestroyTextures();
            needs_redraw_ = true;
        }
        picture_w_ = picture.width;
        picture_h_ = picture.height;
        uploaded_ = false;
        Redraw();
    }

    // Draws the last picture again, whole window when something asked for it
    // (exposure, resize), otherwise the picture's rectangle.
    void Redraw() {
        if (renderer_) RedrawWithRenderer();
        else RedrawOnSurface();
        needs_redraw_ = false;
    }

    // Handles what the window has had since the last call; returns at once.
    void Pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
        if (needs_redraw_) Redraw();
    }

    // Sleeps until the window has something, or the slice is over.
    void WaitAndPump(int ms) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, ms)) Handle(event);
        Pump();
    }

private:
    bool StartVideo(std::string* reason) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM are the break key's
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");        // the pacer keeps the VGA's time
        // A window needs a desktop, X11 or Wayland, as the session names it;
        // the console and its framebuffer are the terminal display's.
        // SDL_VIDEODRIVER still chooses when it is set.
        std::string tried;
        if (const char* chosen = std::getenv("SDL_VIDEODRIVER")) {
            tried = std::string("SDL_VIDEODRIVER=") + chosen;
        } else {
            std::string drivers;
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
                const char* value = std::getenv(name);
                if (!NonEmpty(value)) continue;
                drivers += std::string(drivers.empty() ? "" : ",") + (name[0] == 'D' ? "x11" : "wayland");
                tried += std::string(tried.empty() ? "" : ", ") + name + "=" + value;
            }
            if (drivers.empty()) return Fail("neither DISPLAY nor WAYLAND_DISPLAY is set", reason);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return Fail("cannot open the display (" + tried + "): " + SDL_GetError(), reason);
        return true;
    }

    // The SDL renderer where it has a GPU behind it; our scaler into the
    // window's surface where it would be a software OpenGL or there is no
    // renderer. SDL_RENDER_DRIVER chooses when it is set ("software" meaning
    // our scaler).
    bool ChooseDrawing(std::string* reason) {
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
    bool UseSurface(std::string* reason) {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!CreateWindow(reason)) return false;
        if (!SDL_GetWindowSurface(window_)) return Fail(std::string("cannot draw in a window: ") + SDL_GetError(), reason);
        return true;
    }

    bool CreateWindow(std::string* reason) {
        window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return Fail(std::string("cannot open a window: ") + SDL_GetError(), reason);
        SDL_SetWindowMinimumSize(window_, 160, 120);
        return true;
    }

    bool Fail(const std::string& why, std::string* reason) {
        *reason = why;
        Close();
        return false;
    }

    void DestroyTextures() {
        if (screen_) SDL_DestroyTexture(screen_);
        if (upscaled_) SDL_DestroyTexture(upscaled_);
        screen_ = upscaled_ = nullptr;
        upscaled_w_ = upscaled_h_ = 0;
    }

    void RedrawOnSurface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        const Rectangle rect = FourThirdsRect(surface->w, surface->h);
        // A new surface (after a resize) starts with nothing in it.
        const bool fresh = surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_;
        const bool whole = needs_redraw_ || fresh;
        surface_ = surface;
        surface_w_ = surface->w;
        surface_h_ = surface->h;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        if (fresh) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            scaler_.Forget();
        }
        std::vector<SharpScaler::Rows> written;
        if (!argb_.empty() && rect.w > 0 && rect.h > 0) {
            scaler_.Prepare(picture_w_, picture_h_, rect.w, rect.h);
            uint8_t* at = static_cast<uint8_t*>(surface->pixels) + size_t(rect.y) * size_t(surface->pitch) +
                          size_t(rect.x) * surface->format->BytesPerPixel;
            const uint32_t format = surface->format->format;
            if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
                written = scaler_.Scale(argb_.data(), at, surface->pitch);
            } else {
                converted_.resize(size_t(rect.w) * size_t(rect.h));
                written = scaler_.Scale(argb_.data(), reinterpret_cast<uint8_t*>(converted_.data()), rect.w * 4);
                for (const SharpScaler::Rows& rows : written)
                    SDL_ConvertPixels(rect.w, rows.end - rows.first, SDL_PIXELFORMAT_ARGB8888,
                                      &converted_[size_t(rows.first) * size_t(rect.w)], rect.w * 4, format,
                                      at + size_t(rows.first) * size_t(surface->pitch), surface->pitch);
            }
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (whole) {
            SDL_UpdateWindowSurface(window_);
            return;
        }
        std::vector<SDL_Rect> changed;
        for (const SharpScaler::Rows& rows : written) changed.push_back({rect.x, rect.y + rows.first, rect.w, rows.end - rows.first});
        if (!changed.empty()) SDL_UpdateWindowSurfaceRects(window_, changed.data(), int(changed.size()));
    }

    void RedrawWithRenderer() {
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

    bool UploadPicture() {
        if (!screen_) {
            screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture_w_,
                                        picture_h_);
            if (!screen_) return false;
            SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
            uploaded_ = false;
        }
        if (!uploaded_) uploaded_ = SDL_UpdateTexture(screen_, nullptr, argb_.data(), picture_w_ * 4) == 0;
        return uploaded_;
    }

    // Sharp scaling on the GPU: the picture blown up by whole pixels,
    // nearest-neighbour, to at least the rectangle's size, which the final
    // copy brings to the rectangle with linear filtering.
    SDL_Texture* Sharpened(const SDL_Rect& rect) {
        if (!render_targets_) return screen_;
        int fx = (rect.w + picture_w_ - 1) / picture_w_, fy = (rect.h + picture_h_ - 1) / picture_h_;
        fx = std::max(1, std::min(fx, max_texture_w_ / picture_w_));
        fy = std::max(1, std::min(fy, max_texture_h_ / picture_h_));
        if (fx == 1 && fy == 1) return screen_;
        if (!upscaled_ || upscaled_w_ != fx * picture_w_ || upscaled_h_ != fy * picture_h_) {
            if (upscaled_) SDL_DestroyTexture(upscaled_);
            upscaled_w_ = fx * picture_w_;
            upscaled_h_ = fy * picture_h_;
            upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, upscaled_w_,
                                          upscaled_h_);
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

    void ToggleFullScreen() {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
            SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
        needs_redraw_ = true;
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            // Closing the window is a keystroke: the program ends as after any key.
            PushKeystroke(0x1B, 0x01);
            break;
        case SDL_KEYDOWN: {
            Keystroke keystroke;
            switch (ActionForSdlKey(event.key.keysym, &keystroke)) {
            case KeyAction::kKeystroke:
                PushKeystroke(keystroke.character, keystroke.scan);  // a full queue drops it, as the BIOS does
                break;
            case KeyAction::kCtrlBreak:
                PressCtrlBreak();
                break;
            case KeyAction::kToggleFullScreen:
                if (!event.key.repeat) ToggleFullScreen();
                break;
            case KeyAction::kScreenshot:
                break;
            case KeyAction::kNothing:
                break;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                needs_redraw_ = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            DestroyTextures();
            needs_redraw_ = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
            needs_redraw_ = true;
            break;
        default:
            break;
        }
    }

    SDL_Window* window_ = nullptr;
    int width_ = 320, height_ = 240;
    std::string drawing_ = "unknown";
    // The renderer's way.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screen_ = nullptr;
    SDL_Texture* upscaled_ = nullptr;
    bool render_targets_ = false;
    int max_texture_w_ = 16384, max_texture_h_ = 16384;
    int upscaled_w_ = 0, upscaled_h_ = 0;
    bool uploaded_ = false;
    // The surface's way.
    SharpScaler scaler_;
    std::vector<uint32_t> converted_;
    SDL_Surface* surface_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0;
    // The picture.
    int picture_w_ = 0, picture_h_ = 0;
    std::vector<uint32_t> argb_;
    bool needs_redraw_ = false;
};

}  // namespace

bool RunInWindow(uint8_t* exit_code, std::string* reason) {
    Window window;
    if (!window.Open(reason)) return false;

    PowerOn(LocalTimeOfDay());
    Machine& pc = Pc();
    RetracePacer pacer;
    PictureTiming record;
    pc.on_event = [&](Event event) {
        if (event != Event::kRetrace) return PassOnBreakSignal();
        const bool late = pacer.WaitFor(pc.retraces) >= 1;
        window.Present(CaptureScreen());
        record.Presented(late);
        window.Pump();
        if (TakeBreakSignal()) PressCtrlBreak();
    };
    pc.on_wait_for_key = [&]() {
        window.WaitAndPump(kWaitForKeySliceMs);
        if (TakeBreakSignal()) PressCtrlBreak();
    };

    window.Show();
    const auto start = std::chrono::steady_clock::now();
    pacer.Start();
    *exit_code = RunProgram();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pc.on_event = nullptr;
    pc.on_wait_for_key = nullptr;

    int w = 0, h = 0;
    window.WindowSize(&w, &h);
    WriteRunStats(record.Stats("window", pc.retraces, seconds, window.drawing(), w, h));
    window.Close();
    ShowTranscriptOnTerminal();
    return true;
}

}  // namespace host
