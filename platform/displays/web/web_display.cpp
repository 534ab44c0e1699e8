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
#include <string>
#include <utility>
#include <vector>

#include "platform/displays/key_press.h"
#include "platform/displays/screen_description.h"
#include "platform/displays/screenshot_picture.h"
#include "platform/displays/sharp_scaling.h"
#include "platform/os/local_clock.h"
#include "platform/displays/web/web_pace.h"
#include "platform/displays/web/web_page.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/four_thirds.h"
#include "platform/emulated/program_run.h"
#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

enum class PageState { kRunning, kEnded };

PageState state = PageState::kRunning;
bool restart_requested = false;

// The latest picture the emulated PC showed at a retrace. Only those the
// page puts on the screen are converted to colours (DrawLatest).
IndexedPicture latest;

// What the canvas holds: the picture it was made from, so that only rows
// that changed go through the palette again, and the sharp scaler that
// remembers the rows it made.
IndexedPicture drawn;
SharpScaler scaler;
std::vector<uint32_t> source_rows;  // the picture through its palette, RGBA in memory order
std::vector<uint32_t> shown_rows;   // width x shown height, as the canvas holds them

uint32_t Rgba(const uint8_t colour[3]) {
    const uint8_t bytes[4] = {colour[0], colour[1], colour[2], 255};
    uint32_t rgba;
    std::memcpy(&rgba, bytes, 4);
    return rgba;
}

// Whether row y differs between two pictures of the same size.
bool RowChanged(const IndexedPicture& a, const IndexedPicture& b, int y) {
    const size_t from = size_t(y) * size_t(a.width);
    return std::memcmp(&a.pixels[from], &b.pixels[from], size_t(a.width)) != 0;
}

// The latest picture as the canvas shows it, `height` rows tall, scaled as
// every display scales (sharp_scaling.h) but for its columns: each stays
// one column, which the page widens by whole pixels. Only the bands of rows
// whose source rows changed are handed to the page.
void DrawLatest(int height, bool cleared) {
    const IndexedPicture& picture = latest;
    const int width = picture.width, rows = picture.height;
    if (width <= 0 || rows <= 0) return;
    height = std::max(height, rows);
    const bool fresh = drawn.width != width || drawn.height != rows ||
                       std::memcmp(drawn.palette, picture.palette, sizeof picture.palette) != 0;
    source_rows.resize(size_t(width) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        if (!fresh && !RowChanged(picture, drawn, y)) continue;
        const size_t from = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) source_rows[from + x] = Rgba(picture.palette[picture.pixels[from + x]]);
    }
    drawn.width = width;
    drawn.height = rows;
    drawn.pixels = picture.pixels;
    std::memcpy(drawn.palette, picture.palette, sizeof picture.palette);

    scaler.Prepare(width, rows, width, height);
    if (cleared) scaler.Forget();
    shown_rows.resize(size_t(width) * size_t(height));
    const uint8_t* shown = reinterpret_cast<const uint8_t*>(shown_rows.data());
    for (const SharpScaler::Rows& band :
         scaler.Scale(source_rows.data(), reinterpret_cast<uint8_t*>(shown_rows.data()), width * 4))
        page::PutRows(shown, width, height, 0, band.first, width, band.end - band.first);
}

// Whether a Ctrl+Break ended the run, for the words that say what is seen.
bool broken_off = false;
std::string described;

// The screen in words, handed to the page when they change.
void Describe() {
    std::string text = ScreenDescription(broken_off);
    if (text == described) return;
    described = std::move(text);
    page::Describe(described.c_str());
}

// A new picture on the emulated screen: the page draws it now or at its
// next animation frame, if it shows it at all.
void Present(IndexedPicture picture, uint64_t retrace) {
    latest = std::move(picture);
    Describe();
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
    RunHooks hooks;
    hooks.on_event = OnEvent;
    hooks.on_wait_for_key = OnWaitForKey;
    ProgramRun run(ClockForRun(), std::move(hooks));
    FollowPagePace();
    state = PageState::kRunning;
    broken_off = false;
    restart_requested = false;
    return run.Run();
}

// The screen as the run left it, the text cursor blinking, until a key or a
// click asks for a new run. The retraces go on from the end by the clock,
// and the cursor blinks with them as in every capture; after a hidden spell
// it goes on in step rather than making up for it.
void ShowEnd(uint8_t code) {
    using Seconds = std::chrono::duration<double>;
    state = PageState::kEnded;
    broken_off = code == 255;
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

// The picture's 4:3 rectangle in the page's area of w x h device pixels, as
// every display of ours fits it: its width, and its height.
EMSCRIPTEN_KEEPALIVE int ZykFourThirdsWidth(int w, int h) { return FourThirdsRect(w, h).w; }
EMSCRIPTEN_KEEPALIVE int ZykFourThirdsHeight(int w, int h) { return FourThirdsRect(w, h).h; }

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
