// zyk.html: the emulated PC in a web page. The intro's own loop runs as it
// does everywhere, blocking in WaitForRetrace; Asyncify turns each wait into
// a return to the browser until the retrace is due on the page's clock
// (performance.now(), through steady_clock). The page's script (page.js)
// draws the pictures, reads the keys and says how the run ended.
#include <emscripten.h>

#include <stdint.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/displays/key_press.h"
#include "platform/host/local_clock.h"
#include "platform/host/retrace_pacer.h"
#include "platform/displays/web/web_page.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

// The VGA blinks the text cursor every 8 retraces (on 8, off 8).
constexpr uint64_t kCursorBlinkRetraces = 8;
// The cursor of an 80x25 colour text screen covers the two bottom rows of
// its 8x8 cell.
constexpr int kCursorFirstRow = 6;

enum class PageState { kRunning, kEnded };

PageState state = PageState::kRunning;
bool restart_requested = false;
RetracePacer pacer;
std::vector<uint8_t> rgba;

// The picture through its palette, as the canvas takes it.
void Present(const IndexedPicture& picture, uint64_t retrace) {
    rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    uint8_t* to = rgba.data();
    for (uint8_t index : picture.pixels) {
        *to++ = picture.palette[index][0];
        *to++ = picture.palette[index][1];
        *to++ = picture.palette[index][2];
        *to++ = 255;
    }
    page::Present(rgba.data(), picture.width, picture.height, retrace);
}

// The hardware cursor drawn into a text-mode picture, in the colour of the
// text in its cell.
void DrawTextCursor(IndexedPicture* picture) {
    const Machine& pc = Pc();
    const int row = pc.hardware_cursor / kTextColumns, column = pc.hardware_cursor % kTextColumns;
    if (row >= kTextRows) return;
    const uint8_t ink = TextColourEntry(TextAttributeAt(row, column) & 15);
    for (int y = row * 8 + kCursorFirstRow; y < row * 8 + 8; ++y)
        for (int x = column * 8; x < column * 8 + 8; ++x) picture->pixels[size_t(y) * size_t(picture->width) + x] = ink;
}

// Returns when retrace `n` is due. A hidden page waits until it is shown
// again; the pacer then starts its schedule afresh instead of catching up.
void SleepUntilDue(uint64_t n) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    for (;;) {
        if (page::Hidden()) page::UntilVisible();
        const double left = Milliseconds(pacer.DueTime(n) - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        emscripten_sleep(unsigned(std::ceil(left)));
    }
    pacer.Arrived(n);  // restarts the schedule after a stall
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
    Machine& pc = Pc();
    pc.on_event = OnEvent;
    pc.on_wait_for_key = OnWaitForKey;
    state = PageState::kRunning;
    restart_requested = false;
    pacer.Start();
    const uint8_t code = RunProgram();
    pc.on_event = nullptr;
    pc.on_wait_for_key = nullptr;
    return code;
}

// The screen as the run left it, the text cursor blinking, until a key or a
// click asks for a new run. The blink keeps to the clock from the end on,
// so after a hidden spell it goes on in step rather than making up for it.
void ShowEnd(uint8_t code) {
    using Seconds = std::chrono::duration<double>;
    state = PageState::kEnded;
    page::Ended(code);
    const bool text = IsTextMode(Pc().mode);
    const auto ended = std::chrono::steady_clock::now();
    const double blink_seconds = double(kCursorBlinkRetraces) / Pc().refresh.Hz();
    auto since_end = [&] { return Seconds(std::chrono::steady_clock::now() - ended).count(); };
    uint64_t shown = ~uint64_t(0);
    while (!restart_requested) {
        // In graphics modes there is no cursor: the picture once, then a wait.
        const uint64_t phase = text ? uint64_t(since_end() / blink_seconds) : 0;
        if (phase != shown) {
            IndexedPicture picture = CaptureScreen();
            if (text && phase % 2 == 0) DrawTextCursor(&picture);
            Present(picture, Pc().retraces);
            shown = phase;
        }
        if (!text) {
            page::UntilRestart(-1);
            continue;
        }
        // A timer may fire a little early: then the loop only waits again.
        const double left = double(phase + 1) * blink_seconds - since_end();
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
