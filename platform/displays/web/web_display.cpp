// zyk.html: the emulated PC in a web page. The intro's own loop runs as it
// does everywhere, blocking in WaitForRetrace; Asyncify turns each wait into
// a return to the browser until the retrace is due by the page's pace: its
// clock (performance.now()) or the display's animation frames. The page's script (page.js)
// lays out and shows the pictures made here, reads the keys and says how the run ended.
#include <emscripten.h>

#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/displays/key_press.h"
#include "platform/displays/screenshot_picture.h"
#include "platform/os/local_clock.h"
#include "platform/displays/web/web_pace.h"
#include "platform/displays/web/web_page.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

enum class PageState { kRunning, kEnded };

PageState state = PageState::kRunning;
bool restart_requested = false;

// The latest picture the emulated PC showed at a retrace. Only those the
// page puts on the screen are converted to colours (DrawLatest).
IndexedPicture latest;

// What the canvas holds: the picture it was made from and its height on the
// screen, so that rows that did not change are not made again.
IndexedPicture drawn;
int drawn_height = 0;
std::vector<uint32_t> shown_rows;   // width x shown height, RGBA in memory order
std::vector<uint32_t> source_rows;  // the picture through its palette
std::vector<uint8_t> row_changed;   // per source row, since the picture drawn

uint32_t Rgba(const uint8_t colour[3]) {
    return uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 | 0xFF000000u;
}

// Two colours mixed in the given shares of `total`, rounded.
uint32_t Mix(uint32_t a, int a_share, uint32_t b, int b_share, int total) {
    uint32_t mixed = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int value = (int(a >> shift & 255) * a_share + int(b >> shift & 255) * b_share + total / 2) / total;
        mixed |= uint32_t(value) << shift;
    }
    return mixed;
}

// Whether row y differs between two pictures of the same size.
bool RowChanged(const IndexedPicture& a, const IndexedPicture& b, int y) {
    const size_t from = size_t(y) * size_t(a.width);
    return std::memcmp(&a.pixels[from], &b.pixels[from], size_t(a.width)) != 0;
}

// The latest picture as the canvas shows it, `height` rows tall: each
// column stays one column (the page widens them by whole pixels), and each
// source row covers height / rows screen rows exactly, so a screen row
// that straddles two source rows mixes the two by how much of it each
// covers. Every source row thus keeps the same height, with at most one
// mixed row between two. Only the bands of rows whose source rows changed
// are made again and handed to the page.
void DrawLatest(int height, bool cleared) {
    const IndexedPicture& picture = latest;
    const int width = picture.width, rows = picture.height;
    if (width <= 0 || rows <= 0) return;
    height = std::max(height, rows);
    const bool fresh = cleared || drawn.width != width || drawn.height != rows || drawn_height != height ||
                       std::memcmp(drawn.palette, picture.palette, sizeof picture.palette) != 0;
    row_changed.assign(size_t(rows), 1);
    bool any = fresh;
    if (!fresh)
        for (int y = 0; y < rows; ++y) any |= (row_changed[size_t(y)] = RowChanged(picture, drawn, y));
    if (!any) return;
    auto changed = [](int y) { return row_changed[size_t(y)] != 0; };

    source_rows.resize(size_t(width) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        if (!changed(y)) continue;
        const size_t from = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) source_rows[from + x] = Rgba(picture.palette[picture.pixels[from + x]]);
    }
    shown_rows.resize(size_t(width) * size_t(height));
    int band_start = -1;
    for (int y = 0; y <= height; ++y) {
        // Screen row y covers source rows [y * rows, (y + 1) * rows) / height.
        const int top = y < height ? int(int64_t(y) * rows / height) : 0;
        const int64_t split = int64_t(top + 1) * height;
        const bool straddles = y < height && int64_t(y + 1) * rows > split;
        const bool dirty = y < height && (changed(top) || (straddles && changed(top + 1)));
        if (dirty) {
            uint32_t* to = &shown_rows[size_t(y) * size_t(width)];
            const uint32_t* a = &source_rows[size_t(top) * size_t(width)];
            if (!straddles) {
                std::copy(a, a + width, to);
            } else {
                const uint32_t* b = a + width;
                const int a_share = int(split - int64_t(y) * rows), b_share = rows - a_share;
                for (int x = 0; x < width; ++x) to[x] = Mix(a[x], a_share, b[x], b_share, rows);
            }
            if (band_start < 0) band_start = y;
        } else if (band_start >= 0) {
            page::PutRows(reinterpret_cast<const uint8_t*>(shown_rows.data()), width, height, 0, band_start, width,
                          y - band_start);
            band_start = -1;
        }
    }
    drawn.width = width;
    drawn.height = rows;
    drawn.pixels = picture.pixels;
    std::memcpy(drawn.palette, picture.palette, sizeof picture.palette);
    drawn_height = height;
}

// A new picture on the emulated screen: the page draws it now or at its
// next animation frame, if it shows it at all.
void Present(IndexedPicture picture, uint64_t retrace) {
    latest = std::move(picture);
    page::PictureReady(latest.width, latest.height, retrace);
}

// Returns when retrace `n` is due, by the page's pace (pacing.js). A hidden
// page waits until it is shown again; the pace then starts its schedule
// afresh instead of catching up.
void SleepUntilDue(uint64_t n) {
    if (page::Hidden()) page::UntilVisible();
    page::UntilRetrace(n);
}

void OnEvent(Event event) {
    Machine& pc = Pc();
    if (event != Event::kRetrace) return;
    SleepUntilDue(pc.retraces);
    Present(CaptureScreen(), pc.retraces);
    if (page::HoldsAfter(pc.retraces)) page::UntilReleased();
}

// The program waits in ReadKeystroke only if a display has not queued the
// key it found waiting; it still must not block the page.
void OnWaitForKey() { emscripten_sleep(10); }

ClockTime ClockForRun() {
    const int centiseconds = page::FixedClock();
    if (centiseconds < 0) return LocalTimeOfDay();
    return ClockTime{uint8_t(centiseconds / 360000), uint8_t(centiseconds / 6000 % 60),
                     uint8_t(centiseconds / 100 % 60), uint8_t(centiseconds % 100)};
}

uint8_t RunOnce() {
    PowerOn(ClockForRun());
    FollowPagePace();
    Machine& pc = Pc();
    pc.on_event = OnEvent;
    pc.on_wait_for_key = OnWaitForKey;
    state = PageState::kRunning;
    restart_requested = false;
    const uint8_t code = RunProgram();
    pc.on_event = nullptr;
    pc.on_wait_for_key = nullptr;
    return code;
}

// The screen as the run left it, the text cursor blinking, until a key or a
// click asks for a new run. The retraces go on from the end by the clock,
// and the cursor blinks with them as in every capture; after a hidden spell
// it goes on in step rather than making up for it.
void ShowEnd(uint8_t code) {
    using Seconds = std::chrono::duration<double>;
    state = PageState::kEnded;
    page::Ended(code);
    const bool text = IsTextMode(Pc().mode);
    const uint64_t last = Pc().retraces;
    const double hz = Pc().refresh.Hz();
    const auto ended = std::chrono::steady_clock::now();
    const double blink_seconds = double(kCursorBlinkRetraces) / hz;
    auto since_end = [&] { return Seconds(std::chrono::steady_clock::now() - ended).count(); };
    // The blink phase that retrace `last` + 1 falls in, and when the next begins.
    const uint64_t first_phase = (last + 1) / kCursorBlinkRetraces;
    const double first_phase_left = double((first_phase + 1) * kCursorBlinkRetraces - last) / hz;
    uint64_t shown_phase = ~uint64_t(0);
    while (!restart_requested) {
        // In graphics modes there is no cursor: the picture once, then a wait.
        const double t = since_end();
        const uint64_t phase = !text || t < first_phase_left
                                   ? first_phase
                                   : first_phase + 1 + uint64_t((t - first_phase_left) / blink_seconds);
        if (phase != shown_phase) {
            const uint64_t retrace = std::max(last + 1, phase * kCursorBlinkRetraces);
            Present(CaptureScreen(retrace), retrace);
            shown_phase = phase;
        }
        if (!text) {
            page::UntilRestart(-1);
            continue;
        }
        // A timer may fire a little early: then the loop only waits again.
        const double left = first_phase_left + double(phase - first_phase) * blink_seconds - since_end();
        page::UntilRestart(left > 0 ? std::ceil(1000 * left) : 0);  // a negative time would mean no timeout
    }
}

}  // namespace

// ---- Called by the page ------------------------------------------------------

// What a key press asks of the page itself, as page.js reads it.
enum PageKeyAnswer { kKeyIgnored = 0, kKeyTaken = 1, kKeyFullScreen = 2, kKeyScreenshot = 3 };

namespace {

void RequestRestart() {
    restart_requested = true;
    page::Restart();
}

}  // namespace

extern "C" {

// A keystroke from outside the keyboard (a tap): queued while the intro
// runs, a new run after it ended.
EMSCRIPTEN_KEEPALIVE void ZykKeystroke() {
    if (state == PageState::kRunning)
        QueueKeystroke();
    else
        RequestRestart();
}

// The page's animation frame: the latest picture, `height` screen rows tall,
// on a canvas that still holds the last one unless `cleared`.
EMSCRIPTEN_KEEPALIVE void ZykDrawPicture(int height, int cleared) { DrawLatest(height, cleared != 0); }

// The latest picture as it is seen at 4:3, 1600x1200, for a screenshot.
EMSCRIPTEN_KEEPALIVE void ZykSaveScreenshot() {
    const std::vector<uint8_t> rgba = ScreenshotRgba(latest);
    if (!rgba.empty()) page::SaveScreenshot(rgba.data(), kScreenshotWidth, kScreenshotHeight);
}

// A key press: `key` one of key_press.h's Key, `ctrl` and `alt` whether
// they are held, `repeat` whether it is the key's auto-repeat. After the
// end, a key that would be a keystroke or a break starts a new run.
EMSCRIPTEN_KEEPALIVE int ZykKeyPress(int key, int ctrl, int alt, int repeat) {
    KeyEvent press;
    press.key = key >= 0 && key <= int(Key::kPause) ? Key(key) : Key::kOther;
    press.ctrl = ctrl != 0;
    press.alt = alt != 0;
    press.repeat = repeat != 0;
    switch (ActionFor(press)) {
    case KeyAction::kKeystroke:
        if (state == PageState::kRunning)
            QueueKeystroke();
        else
            RequestRestart();
        return kKeyTaken;
    case KeyAction::kBreak:
        if (state == PageState::kRunning)
            PressCtrlBreak();
        else
            RequestRestart();
        return kKeyTaken;
    case KeyAction::kFullScreen: return kKeyFullScreen;
    case KeyAction::kScreenshot: return kKeyScreenshot;
    case KeyAction::kNothing: break;
    }
    return kKeyIgnored;
}

}  // extern "C"

}  // namespace host

int main() {
    for (;;) host::ShowEnd(host::RunOnce());
}
