// zyk's window: the emulated PC's screen in an SDL window, shaped as a VGA
// monitor shows mode 13h, paced to the VGA's 70.086 Hz refresh on a steady
// clock, with the window's keys as the BIOS's keystrokes.
#include "platform/displays/displays.h"
#include "platform/displays/window/window_keys.h"
#include "platform/displays/window/window_scaling.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "platform/displays/break_signals.h"
#include "platform/displays/console_transcript.h"
#include "platform/displays/local_clock.h"
#include "platform/displays/retrace_pacer.h"
#include "platform/emulated/pc_keyboard.h"
#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

// ---- Keys ------------------------------------------------------------------

struct ExtendedKeyEntry {
    SDL_Keycode key;
    PcKey pc_key;
};

constexpr ExtendedKeyEntry kExtendedKeys[] = {
    {SDLK_UP, PcKey::kUp},         {SDLK_DOWN, PcKey::kDown},         {SDLK_LEFT, PcKey::kLeft},
    {SDLK_RIGHT, PcKey::kRight},   {SDLK_HOME, PcKey::kHome},         {SDLK_END, PcKey::kEnd},
    {SDLK_PAGEUP, PcKey::kPageUp}, {SDLK_PAGEDOWN, PcKey::kPageDown}, {SDLK_INSERT, PcKey::kInsert},
    {SDLK_DELETE, PcKey::kDelete}, {SDLK_F1, PcKey::kF1},             {SDLK_F2, PcKey::kF2},
    {SDLK_F3, PcKey::kF3},         {SDLK_F4, PcKey::kF4},             {SDLK_F5, PcKey::kF5},
    {SDLK_F6, PcKey::kF6},         {SDLK_F7, PcKey::kF7},             {SDLK_F8, PcKey::kF8},
    {SDLK_F9, PcKey::kF9},         {SDLK_F10, PcKey::kF10},           {SDLK_F11, PcKey::kF11},
    {SDLK_F12, PcKey::kF12},
};

// The keypad's digit keys: the digit with its own scan code when Num Lock
// (or Shift against it) says digits, otherwise the cursor key it doubles as.
struct KeypadEntry {
    SDL_Keycode key;
    uint8_t character, scan;
    bool has_cursor_key;
    PcKey cursor_key;
};

constexpr KeypadEntry kKeypad[] = {
    {SDLK_KP_7, '7', 0x47, true, PcKey::kHome},   {SDLK_KP_8, '8', 0x48, true, PcKey::kUp},
    {SDLK_KP_9, '9', 0x49, true, PcKey::kPageUp}, {SDLK_KP_4, '4', 0x4B, true, PcKey::kLeft},
    {SDLK_KP_5, '5', 0x4C, false, PcKey::kUp},    {SDLK_KP_6, '6', 0x4D, true, PcKey::kRight},
    {SDLK_KP_1, '1', 0x4F, true, PcKey::kEnd},    {SDLK_KP_2, '2', 0x50, true, PcKey::kDown},
    {SDLK_KP_3, '3', 0x51, true, PcKey::kPageDown}, {SDLK_KP_0, '0', 0x52, true, PcKey::kInsert},
    {SDLK_KP_PERIOD, '.', 0x53, true, PcKey::kDelete},
};

// The keypad's operator keys, which type the same with or without Num Lock.
struct KeypadOperator {
    SDL_Keycode key;
    uint8_t character, scan;
};

constexpr KeypadOperator kKeypadOperators[] = {
    {SDLK_KP_DIVIDE, '/', 0x35}, {SDLK_KP_MULTIPLY, '*', 0x37},
    {SDLK_KP_MINUS, '-', 0x4A},  {SDLK_KP_PLUS, '+', 0x4E},
};

WindowKeyAction Queue(Keystroke value, Keystroke* keystroke) {
    *keystroke = value;
    return WindowKeyAction::kKeystroke;
}

WindowKeyAction QueueCharacter(uint8_t character, Keystroke* keystroke) {
    Keystroke value;
    if (!KeystrokeForCharacter(character, &value)) return WindowKeyAction::kNothing;
    return Queue(value, keystroke);
}

}  // namespace

WindowKeyAction ActionForSdlKey(SDL_Keycode key, uint16_t mod, Keystroke* keystroke) {
    const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    const bool caps = mod & KMOD_CAPS, num = mod & KMOD_NUM;
    constexpr WindowKeyAction kNothing = WindowKeyAction::kNothing;

    if (key == SDLK_PAUSE) return ctrl ? WindowKeyAction::kCtrlBreak : kNothing;
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) return WindowKeyAction::kToggleFullScreen;

    for (const ExtendedKeyEntry& entry : kExtendedKeys)
        if (entry.key == key) return Queue(KeystrokeForKey(entry.pc_key, {shift, ctrl, alt}), keystroke);

    for (const KeypadEntry& entry : kKeypad) {
        if (entry.key != key) continue;
        if (alt) return kNothing;  // Alt+keypad digits compose a code on a real PC; not modelled
        if (!ctrl && num != shift) return Queue({entry.character, entry.scan}, keystroke);
        if (!entry.has_cursor_key) return kNothing;
        return Queue(KeystrokeForKey(entry.cursor_key, {shift, ctrl, false}), keystroke);
    }
    for (const KeypadOperator& entry : kKeypadOperators)
        if (entry.key == key) return ctrl || alt ? kNothing : Queue({entry.character, entry.scan}, keystroke);

    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Queue({uint8_t(ctrl ? 0x0A : 0x0D), 0x1C}, keystroke);
    case SDLK_ESCAPE:
        return alt ? kNothing : QueueCharacter(0x1B, keystroke);
    case SDLK_BACKSPACE:
        return alt ? kNothing : QueueCharacter(ctrl ? 0x7F : 0x08, keystroke);
    case SDLK_TAB:
        if (ctrl || alt) return kNothing;
        return shift ? Queue({0, 0x0F}, keystroke) : QueueCharacter(0x09, keystroke);
    case SDLK_SPACE:
        return QueueCharacter(' ', keystroke);
    default:
        break;
    }

    if (key >= SDLK_a && key <= SDLK_z) {
        const uint8_t letter = uint8_t(key);
        if (alt) {
            Keystroke value;
            return KeystrokeForAlt(letter, &value) ? Queue(value, keystroke) : kNothing;
        }
        if (ctrl) {
            // The control code with the letter's own scan code: Ctrl+M is not Enter, nor Ctrl+H Backspace.
            Keystroke value;
            if (!KeystrokeForCharacter(letter, &value)) return kNothing;
            return Queue({uint8_t(letter - 'a' + 1), value.scan}, keystroke);
        }
        return QueueCharacter(shift != caps ? uint8_t(letter - 'a' + 'A') : letter, keystroke);
    }
    if (key > ' ' && key < 0x7F) {
        const uint8_t character = uint8_t(key);
        if (alt) {
            if (character == '-') return Queue({0, 0x82}, keystroke);
            if (character == '=') return Queue({0, 0x83}, keystroke);
            Keystroke value;
            return KeystrokeForAlt(character, &value) ? Queue(value, keystroke) : kNothing;
        }
        if (ctrl) {
            switch (character) {
            case '2': return Queue({0, 0x03}, keystroke);  // NUL
            case '6': return QueueCharacter(0x1E, keystroke);
            case '-': return QueueCharacter(0x1F, keystroke);
            case '[': return Queue({0x1B, 0x1A}, keystroke);  // ESC, on the [ key
            case '\\': return QueueCharacter(0x1C, keystroke);
            case ']': return QueueCharacter(0x1D, keystroke);
            default: return kNothing;
            }
        }
        return QueueCharacter(shift ? ShiftedCharacter(character) : character, keystroke);
    }
    // Modifiers, lock keys, GUI, Print Screen, media keys and keys of other
    // layouts the US keyboard does not have.
    return kNothing;
}

// ---- Sharp scaling on the CPU ------------------------------------------------

namespace {

// The taps of one axis: a whole-pixel blow-up by f = ceil(d / s) to s * f,
// then linear sampling of that at d pixel centres. Exact integer arithmetic,
// so a size that is a whole multiple gives pure blocks and no mixing at all.
std::vector<SharpScaler::Tap> AxisTaps(int s, int d) {
    const int64_t f = std::max<int64_t>(1, (int64_t(d) + s - 1) / s);
    const int64_t m = int64_t(s) * f;  // the blown-up size
    std::vector<SharpScaler::Tap> taps(static_cast<size_t>(d));
    for (int o = 0; o < d; ++o) {
        // Sample position in the blown-up picture, minus half a pixel: ((2o + 1) m - d) / 2d.
        const int64_t numerator = (2 * int64_t(o) + 1) * m - d;
        const int64_t i0 = std::max<int64_t>(0, numerator) / (2 * int64_t(d));
        const int64_t remainder = std::max<int64_t>(0, numerator) % (2 * int64_t(d));
        const int64_t i1 = std::min(i0 + 1, m - 1);
        SharpScaler::Tap tap{int(i0 / f), int(i1 / f), int((remainder * 256 + d) / (2 * int64_t(d)))};
        if (tap.a == tap.b || tap.weight == 0) tap = {tap.a, tap.a, 0};
        if (tap.weight >= 256) tap = {tap.b, tap.b, 0};
        taps[size_t(o)] = tap;
    }
    return taps;
}

// Each 8-bit channel of p and q mixed, q weighted w / 256.
inline uint32_t Mix(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t low = ((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    const uint32_t high = ((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u;
    return (low & 0x00FF00FFu) | (high & 0xFF00FF00u);
}

// A row of b mixed into a row of a, b weighted w / 256 (0 < w < 256).
void MixRow(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* to, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(int16_t(w)), wa = _mm_set1_epi16(int16_t(256 - w));
    const __m128i half = _mm_set1_epi16(0x80);
    for (; x + 4 <= count; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), wa),
                                                                       _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wb)),
                                                         half),
                                           8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), wa),
                                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wb)),
                                                          half),
                                            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x) to[x] = Mix(a[x], b[x], w);
}

}  // namespace

Rectangle FourThirdsRect(int w, int h) {
    Rectangle rect;
    if (int64_t(w) * 3 >= int64_t(h) * 4) {
        rect.h = h;
        rect.w = int(std::lround(h * 4.0 / 3.0));
    } else {
        rect.w = w;
        rect.h = int(std::lround(w * 3.0 / 4.0));
    }
    rect.x = (w - rect.w) / 2;
    rect.y = (h - rect.h) / 2;
    return rect;
}

void SharpScaler::Prepare(int sw, int sh, int dw, int dh) {
    if (sw == sw_ && sh == sh_ && dw == dw_ && dh == dh_) return;
    sw_ = sw;
    sh_ = sh;
    dw_ = dw;
    dh_ = dh;
    columns_ = AxisTaps(sw, dw);
    rows_ = AxisTaps(sh, dh);
    wide_rows_.assign(size_t(sh) * size_t(dw), 0);
    last_.assign(size_t(sw) * size_t(sh), 0);
    changed_.assign(size_t(sh), 1);
    remembered_ = false;
}

std::vector<SharpScaler::Rows> SharpScaler::Scale(const uint32_t* src, uint8_t* dst, int dst_pitch) {
    for (int r = 0; r < sh_; ++r) {
        const uint32_t* from = src + size_t(r) * size_t(sw_);
        uint32_t* last = &last_[size_t(r) * size_t(sw_)];
        changed_[size_t(r)] = !remembered_ || std::memcmp(from, last, size_t(sw_) * 4) != 0;
        if (!changed_[size_t(r)]) continue;
        std::memcpy(last, from, size_t(sw_) * 4);
        uint32_t* to = &wide_rows_[size_t(r) * size_t(dw_)];
        for (int x = 0; x < dw_; ++x) {
            const Tap& tap = columns_[size_t(x)];
            to[x] = tap.weight ? Mix(from[tap.a], from[tap.b], uint32_t(tap.weight)) : from[tap.a];
        }
    }
    remembered_ = true;
    std::vector<Rows> written;
    for (int y = 0; y < dh_; ++y) {
        const Tap& tap = rows_[size_t(y)];
        if (!changed_[size_t(tap.a)] && !(tap.weight && changed_[size_t(tap.b)])) continue;
        if (!written.empty() && written.back().end == y) ++written.back().end;
        else written.push_back({y, y + 1});
        uint32_t* to = reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(dst_pitch));
        const uint32_t* a = &wide_rows_[size_t(tap.a) * size_t(dw_)];
        if (!tap.weight) {
            std::memcpy(to, a, size_t(dw_) * 4);
            continue;
        }
        MixRow(a, &wide_rows_[size_t(tap.b) * size_t(dw_)], uint32_t(tap.weight), to, dw_);
    }
    return written;
}

namespace {

// ---- The window ----------------------------------------------------------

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
            switch (ActionForSdlKey(event.key.keysym.sym, event.key.keysym.mod, &keystroke)) {
            case WindowKeyAction::kKeystroke:
                PushKeystroke(keystroke.character, keystroke.scan);  // a full queue drops it, as the BIOS does
                break;
            case WindowKeyAction::kCtrlBreak:
                PressCtrlBreak();
                break;
            case WindowKeyAction::kToggleFullScreen:
                if (!event.key.repeat) ToggleFullScreen();
                break;
            case WindowKeyAction::kNothing:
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

// How the run kept time, written to the file ZYK_STATS names (for
// bench/window_pacing.sh): the frames presented, those more than a frame
// late, the longest gap between two, and the rate from the frame one
// second in (when start-up costs are over) to the last.
class PacingRecord {
public:
    void Presented(bool late) {
        const auto now = std::chrono::steady_clock::now();
        if (presents_)
            longest_gap_ms_ =
                std::max(longest_gap_ms_, std::chrono::duration<double, std::milli>(now - last_).count());
        ++presents_;
        late_frames_ += late;
        if (presents_ <= kSettledFrame) {
            settled_ = now;
            settled_presents_ = presents_;
        }
        last_ = now;
    }

    void Write(const char* path, double seconds, const std::string& drawing, int w, int h) const {
        FILE* file = std::fopen(path, "w");
        if (!file) return;
        const double span = std::chrono::duration<double>(last_ - settled_).count();
        const double rate = span > 0 ? double(presents_ - settled_presents_) / span : 0.0;
        std::fprintf(file,
                     "retraces %llu\nseconds %.6f\npresents %llu\npresented_rate %.4f\nlate_frames %llu\n"
                     "longest_gap_ms %.3f\ndrawing %s\nwindow %dx%d\n",
                     (unsigned long long)Pc().retraces, seconds, (unsigned long long)presents_, rate,
                     (unsigned long long)late_frames_, longest_gap_ms_, drawing.c_str(), w, h);
        std::fclose(file);
    }

private:
    static constexpr uint64_t kSettledFrame = 71;
    std::chrono::steady_clock::time_point settled_, last_;
    uint64_t presents_ = 0, settled_presents_ = 0, late_frames_ = 0;
    double longest_gap_ms_ = 0;
};

}  // namespace

bool RunInWindow(uint8_t* exit_code, std::string* reason) {
    Window window;
    if (!window.Open(reason)) return false;

    PowerOn(LocalTimeOfDay());
    Machine& pc = Pc();
    RetracePacer pacer;
    PacingRecord record;
    pc.on_event = [&](Event event) {
        if (event != Event::kRetrace) return;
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

    InstallBreakSignals();
    window.Show();
    const auto start = std::chrono::steady_clock::now();
    pacer.Start();
    *exit_code = RunProgram();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RestoreBreakSignals();
    pc.on_event = nullptr;
    pc.on_wait_for_key = nullptr;

    int w = 0, h = 0;
    window.WindowSize(&w, &h);
    if (const char* path = std::getenv("ZYK_STATS")) record.Write(path, seconds, window.drawing(), w, h);
    window.Close();
    ShowTranscriptOnTerminal();
    return true;
}

}  // namespace host
