// zyk's window: the emulated PC's screen in an SDL window, paced on a steady
// clock to the emulated VGA's refresh (its own 70.086 Hz, or one frame per k
// refreshes of the display, in step with it), with the window's keys as the
// BIOS's keystrokes. The run keeps this thread; the window has a thread of
// its own, so that a display server that is slow or stopped costs pictures,
// never the run's pace, and never stops a break from ending it.
#include "platform/displays/displays.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/live_run/break_signals.h"
#include "platform/capture/screenshot.h"
#include "platform/displays/screenshot_picture.h"
#include "platform/live_run/console_transcript.h"
#include "platform/os/local_clock.h"
#include "platform/live_run/refresh_choice.h"
#include "platform/live_run/retrace_pacer.h"
#include "platform/live_run/run_stats.h"
#include "platform/displays/window/window.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"
#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

constexpr int kWaitForKeySliceMs = 100;
// How often the window's thread looks at its events when no picture comes.
constexpr auto kEventSlice = std::chrono::milliseconds(10);
// How long the window may take to open. A display server that has taken
// the connection and never answers (a stalled ssh -X link, a stopped
// server) would otherwise hold zyk for ever.
constexpr auto kOpenWait = std::chrono::seconds(5);
// How often a break signal is looked for meanwhile.
constexpr auto kOpenSlice = std::chrono::milliseconds(20);
// How long the end of a run waits for the window to close. A display server
// that has not answered by then is left for the kernel to hang up on.
constexpr auto kCloseWait = std::chrono::milliseconds(500);
// How long the end screen waits for the display server to show one of its
// pictures before it takes the server for gone: as long as the window may
// take to open, for a server that is only slow on a busy machine, where
// half a second took the end screen away from under the person.
constexpr auto kEndScreenAnswerWait = kOpenWait;

// What passes between the run and the window's thread: the newest picture
// (one not yet shown when the next comes is dropped), when the window has
// shown it, the display's refresh and how the run follows it, the person's
// inputs, and the end.
class HandOver {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    HandOver() {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~HandOver() {
        for (int fd : wake_)
            if (fd >= 0) close(fd);
    }
    // It owns the wake-up pipe: a copy would close it twice.
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // How the window presents the run's frames: each for refreshes_per_frame
    // of the display's refreshes (0: as the clock has them due), in step
    // with the display when vsync is on. One value, so that the run never
    // sees a new count with the old vsync.
    struct Presenting {
        int refreshes_per_frame = 0;
        bool vsync = false;
    };

    // ---- The run's side.

    // `of_the_run`: a frame of the run, which its figures count, rather
    // than a picture of the end screen.
    void Post(IndexedPicture&& picture, bool late, uint64_t frame, bool of_the_run = true) {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped_ += has_picture_ && of_the_run_;
        picture_ = std::move(picture);
        late_ = late;
        frame_ = frame;
        of_the_run_ = of_the_run;
        has_picture_ = true;
        changed_.notify_one();
    }

    std::vector<WindowInput> TakeInputs() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<WindowInput> inputs;
        inputs.swap(inputs_);
        return inputs;
    }

    // Sleeps until the window has an input for the run, a signal arrives
    // (a break signal among them) or the slice is over.
    void WaitForInput(int ms) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!inputs_.empty()) return;
        }
        pollfd p = {wake_[0], POLLIN, 0};
        poll(&p, wake_[0] >= 0 ? 1 : 0, ms);
        char drained[64];
        while (wake_[0] >= 0 && read(wake_[0], drained, sizeof drained) > 0) {}
    }

    // Waits until the window has shown frame `frame` (or a later one), at
    // most until `deadline`; true with the time it was shown.
    bool WaitShown(uint64_t frame, TimePoint deadline, TimePoint* when) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!shown_changed_.wait_until(lock, deadline, [&] { return shown_frame_ >= frame || stop_; }) || stop_)
            return false;
        *when = shown_at_;
        return true;
    }

    // The display's refresh when it has changed since the last call.
    bool TakeDisplayRate(RefreshRate* rate) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!display_rate_changed_) return false;
        display_rate_changed_ = false;
        *rate = display_rate_;
        return true;
    }

    // 0: the run keeps the clock's time; k: it shows each frame for k of the
    // display's refreshes.
    void FollowDisplay(int refreshes_per_frame) {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_refreshes_per_frame_ = refreshes_per_frame;
    }

    // The pace the run took on a display refreshing at `display`, for the
    // window's record of its pictures.
    void Paced(RefreshRate display, RefreshRate pace) {
        std::lock_guard<std::mutex> lock(mutex_);
        paced_display_ = display;
        pace_ = pace;
        paced_ = true;
    }

    // How the window presents now: what the run asked for once the window
    // has done it.
    Presenting presenting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return presenting_;
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        changed_.notify_one();
    }

    // The newest frame the window has shown.
    uint64_t shown_frame() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_frame_;
    }

    // Whether the window's thread has closed the window (it does so only
    // when told to, or when it cannot go on).
    bool closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }

    // True when the window has closed before the deadline.
    bool WaitUntilClosed(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        return closed_changed_.wait_until(lock, deadline, [this] { return closed_; });
    }

    // Pictures replaced by a newer one before the window could show them.
    uint64_t dropped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return dropped_;
    }

    // ---- The window's side.

    // Waits up to `slice` for a picture or the end. False at the end;
    // otherwise *picture holds a new picture when *got says so.
    bool Wait(std::chrono::milliseconds slice, IndexedPicture* picture, bool* late, uint64_t* frame, bool* of_the_run,
              bool* got) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, slice, [this] { return has_picture_ || stop_; });
        if (stop_) return false;
        *got = has_picture_;
        if (has_picture_) {
            std::swap(*picture, picture_);
            *late = late_;
            *frame = frame_;
            *of_the_run = of_the_run_;
            has_picture_ = false;
        }
        return true;
    }

    void Shown(uint64_t frame, TimePoint when) {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_frame_ = frame;
        shown_at_ = when;
        shown_changed_.notify_one();
    }

    void SetDisplayRate(RefreshRate rate) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (display_rate_told_ && rate == display_rate_) return;
        display_rate_ = rate;
        display_rate_told_ = display_rate_changed_ = true;
    }

    // The refreshes a frame the run asks for.
    int wanted_refreshes_per_frame() {
        std::lock_guard<std::mutex> lock(mutex_);
        return wanted_refreshes_per_frame_;
    }
    void SetPresenting(Presenting presenting) {
        std::lock_guard<std::mutex> lock(mutex_);
        presenting_ = presenting;
    }

    // The pace the run took, when it has taken another since the last call.
    bool TakePace(RefreshRate* display, RefreshRate* pace) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!paced_) return false;
        paced_ = false;
        *display = paced_display_;
        *pace = pace_;
        return true;
    }

    void Add(const WindowInput& input) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inputs_.push_back(input);
        }
        const char byte = 1;
        if (wake_[1] >= 0) {
            const ssize_t written = write(wake_[1], &byte, 1);  // a full pipe has woken the run already
            (void)written;
        }
    }

    void Closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        shown_changed_.notify_all();
        closed_changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_, closed_changed_, shown_changed_;
    IndexedPicture picture_;
    uint64_t frame_ = 0, shown_frame_ = 0;
    TimePoint shown_at_;
    RefreshRate display_rate_ = {0, 1};
    bool display_rate_told_ = false, display_rate_changed_ = false;
    RefreshRate paced_display_ = {0, 1}, pace_ = kVgaRefresh;
    bool paced_ = false;
    int wanted_refreshes_per_frame_ = 0;
    Presenting presenting_;
    bool has_picture_ = false, late_ = false, of_the_run_ = true, stop_ = false, closed_ = false;
    std::vector<WindowInput> inputs_;
    uint64_t dropped_ = 0;
    int wake_[2] = {-1, -1};
};

// Everything the window's thread uses. It outlives RunInWindow when that
// thread is stuck in a display server that does not answer.
struct WindowSide {
    Window window;
    HandOver hand_over;
    // The record of the pictures and the window's size: the window's thread
    // writes them, the run reads them at its end, even while that thread is
    // stuck in the display server (never with the lock held).
    std::mutex record_mutex;
    PictureTiming record;
    int width = 0, height = 0;
    std::string reason;

    // Whether the window has opened: the window's thread says so, unless
    // the run has given it up first.
    enum class Opening { kWaiting, kOpened, kFailed, kGivenUp };
    std::mutex opening_mutex;
    std::condition_variable opening_changed;
    Opening opening = Opening::kWaiting;

    // The window's thread: false when the run has given the window up.
    bool SayOpened(bool opened) {
        std::lock_guard<std::mutex> lock(opening_mutex);
        if (opening == Opening::kGivenUp) return false;
        opening = opened ? Opening::kOpened : Opening::kFailed;
        opening_changed.notify_all();
        return true;
    }
    // The run: waits up to `slice`; at the deadline, gives the window up
    // unless it has opened or failed by then.
    Opening AwaitOpening(std::chrono::milliseconds slice, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(opening_mutex);
        opening_changed.wait_for(lock, slice, [this] { return opening != Opening::kWaiting; });
        if (opening == Opening::kWaiting && std::chrono::steady_clock::now() >= deadline) opening = Opening::kGivenUp;
        return opening;
    }
};

// A window's side given up while its thread is stuck in the display server:
// kept for that thread, which may come back to it.
WindowSide* given_up_side = nullptr;

// Ctrl+F5's picture, as seen: indexed, as zyk-capture --scale 5 writes it,
// where whole pixels make it (mode 13h); in RGB where the sharp scaling
// mixes colours (the text screen).
void SaveScreenshotOfScreen(const IndexedPicture& screen) {
    if (screen.width > 0 && screen.height > 0 && kScreenshotWidth % screen.width == 0 &&
        kScreenshotHeight % screen.height == 0)
        SaveScreenshotAndSay(ScaleTo(screen, kScreenshotWidth, kScreenshotHeight));
    else
        SaveScreenshotAndSay(ScreenshotPicture(screen));
}

// The window's thread: opens the window, shows each picture the run posts,
// turns events into inputs, and closes the window at the end.
void RunWindow(WindowSide* side) {
    // The break signals are the run's: they must interrupt its waits, and
    // never land in a thread stuck in the display server.
    sigset_t breaks;
    sigemptyset(&breaks);
    sigaddset(&breaks, SIGINT);
    sigaddset(&breaks, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &breaks, nullptr);

    Window& window = side->window;
    const bool opened = window.Open(&side->reason);
    // The run takes its pace from the first frame on.
    if (opened) side->hand_over.SetDisplayRate(window.DisplayRate());
    if (!side->SayOpened(opened) || !opened) {
        window.Close();  // given up: a window nobody looks at any more
        return;
    }
    HandOver& hand_over = side->hand_over;
    window.Show();
    IndexedPicture picture;
    std::vector<WindowInput> inputs;
    bool late = false, of_the_run = true, got = false;
    uint64_t frame = 0;
    HandOver::Presenting presenting;
    RefreshRate display_rate, pace;
    while (hand_over.Wait(kEventSlice, &picture, &late, &frame, &of_the_run, &got)) {
        if (hand_over.TakePace(&display_rate, &pace)) {
            std::lock_guard<std::mutex> lock(side->record_mutex);
            side->record.Paced(display_rate, pace);
        }
        if (const int wanted = hand_over.wanted_refreshes_per_frame(); wanted != presenting.refreshes_per_frame) {
            presenting = {wanted, window.SetVsync(wanted > 0)};
            hand_over.SetPresenting(presenting);
        }
        if (got) {
            window.Present(picture);
            // In step with the display, each present waits for a refresh:
            // the same picture k times is k refreshes.
            if (presenting.vsync)
                for (int k = 1; k < presenting.refreshes_per_frame; ++k) window.Redraw();
            const auto shown = std::chrono::steady_clock::now();
            hand_over.Shown(frame, shown);
            if (of_the_run) {
                std::lock_guard<std::mutex> lock(side->record_mutex);
                side->record.Presented(late, frame, shown);
                window.WindowSize(&side->width, &side->height);
            }
        }
        inputs.clear();
        window.Pump(&inputs);
        if (window.TakeDisplayChange()) hand_over.SetDisplayRate(window.DisplayRate());
        for (const WindowInput& input : inputs) {
            // The picture on the screen is this thread's; the run goes on meanwhile.
            if (input.kind == WindowInput::kScreenshot)
                SaveScreenshotOfScreen(picture);
            else
                side->hand_over.Add(input);
        }
    }
    {
        std::lock_guard<std::mutex> lock(side->record_mutex);
        window.WindowSize(&side->width, &side->height);
    }
    window.Close();
    side->hand_over.Closed();
}

// The inputs to the running program; true when the window's close button
// was among them. Closing the window is a keystroke, so that the program
// ends as after any key, and nobody waits on its end screen.
bool Deliver(const std::vector<WindowInput>& inputs) {
    bool closed = false;
    for (const WindowInput& input : inputs) {
        if (input.kind == WindowInput::kKeystroke || input.kind == WindowInput::kClose)
            QueueKeystroke();
        else if (input.kind == WindowInput::kCtrlBreak)
            PressCtrlBreak();
        closed |= input.kind == WindowInput::kClose;
    }
    return closed;
}

// Whether an input on the end screen ends zyk: a key, Ctrl+Break, a click
// or the close button do (a screenshot is taken by the window's thread).
bool EndsTheEndScreen(const std::vector<WindowInput>& inputs) {
    for (const WindowInput& input : inputs)
        if (input.kind != WindowInput::kScreenshot) return true;
    return false;
}

// The window keeps what the run left, as an emulator's window stays open at
// the DOS prompt when a program ends: the text screen with its cursor
// blinking at the VGA's pace, or the picture the break left. A break signal,
// a new press, a click or the close button end it, and so does a display
// server that has not shown a picture of it for kEndScreenAnswerWait.
void KeepTheEndScreen(HandOver* hand_over) {
    using SteadyClock = std::chrono::steady_clock;
    const Machine& pc = Pc();
    const uint64_t first = pc.retraces;
    const auto start = SteadyClock::now();
    uint64_t posted = first;
    auto posted_at = start;
    hand_over->Post(CaptureScreen(first), false, first, false);
    while (!TakeBreakSignal() && !EndsTheEndScreen(hand_over->TakeInputs()) && !hand_over->closed()) {
        const auto now = SteadyClock::now();
        const bool showing = hand_over->shown_frame() >= posted;
        if (!showing && now - posted_at > kEndScreenAnswerWait) return;
        // The retrace now, and the next at which the cursor comes or goes.
        uint64_t n = first + uint64_t((now - start) / TimeOfRetraces(1, pc.refresh));
        while (start + TimeOfRetraces(n + 1 - first, pc.refresh) <= now) ++n;
        const uint64_t change = (n / kCursorBlinkRetraces + 1) * kCursorBlinkRetraces;
        // A picture each blink, a still one too: that it is shown tells the
        // display server answers.
        if (showing && n / kCursorBlinkRetraces != posted / kCursorBlinkRetraces) {
            hand_over->Post(CaptureScreen(n), false, n, false);
            posted = n;
            posted_at = now;
        }
        const auto until = start + TimeOfRetraces(change - first, pc.refresh) - now;
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(until).count() + 1;
        hand_over->WaitForInput(int(std::clamp<int64_t>(ms, 1, kWaitForKeySliceMs)));
    }
}

// Ends zyk while the window's thread is inside a display server that does
// not answer: it cannot be called back from there, so neither it nor the X
// library's exit code is waited for, and the kernel closes the connection.
[[noreturn]] void EndBesideAStuckWindow(std::unique_ptr<WindowSide> side, std::thread* window_thread, int code) {
    std::fflush(nullptr);
    given_up_side = side.release();
    window_thread->detach();
    _exit(code);
}

// The display the window was to open on, for a message.
std::string DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string(" (") + name + "=" + value + ")";
    }
    return "";
}

// A break before the intro has started ends it as one in its first frame
// would.
[[noreturn]] void EndOnABreakBeforeTheStart(std::unique_ptr<WindowSide> side, std::thread* window_thread) {
    ShowOnTerminal("^C\r\n");
    EndBesideAStuckWindow(std::move(side), window_thread, 255);
}

// Waits until the window's thread has opened the window or failed to, or
// until kOpenWait has passed, when the window is given up; a break signal
// meanwhile ends zyk.
WindowSide::Opening AwaitWindow(std::unique_ptr<WindowSide>* side, std::thread* window_thread) {
    const auto deadline = std::chrono::steady_clock::now() + kOpenWait;
    WindowSide::Opening opening = WindowSide::Opening::kWaiting;
    while ((opening = (*side)->AwaitOpening(kOpenSlice, deadline)) == WindowSide::Opening::kWaiting)
        if (TakeBreakSignal()) EndOnABreakBeforeTheStart(std::move(*side), window_thread);
    return opening;
}

// A window that failed to open, or was given up, and why: false. A thread
// stuck in the display server keeps its side and is left to itself.
bool LetTheWindowGo(WindowSide::Opening opening, std::unique_ptr<WindowSide> side, std::thread* window_thread,
                    std::string* reason) {
    if (opening == WindowSide::Opening::kFailed) {
        window_thread->join();
        *reason = side->reason;
        return false;
    }
    *reason = "the display server" + DisplayNamed() + " has not answered within " +
              std::to_string(std::chrono::seconds(kOpenWait).count()) + " s";
    given_up_side = side.release();
    window_thread->detach();
    return false;
}

// The run's figures for ZYK_STATS.
RunStats StatsOfTheRun(WindowSide* side, uint64_t retraces, double seconds) {
    std::lock_guard<std::mutex> lock(side->record_mutex);
    RunStats stats = side->record.Stats("window", retraces, seconds, side->window.drawing(), side->width, side->height);
    stats.skipped = side->hand_over.dropped();
    stats.refresh = RateHz(Pc().refresh);
    stats.refresh_exact = RateFraction(Pc().refresh);
    return stats;
}

}  // namespace

// The run's side of the refresh: the pace it chose for the display's rate,
// taken up again when the window comes onto another display.
class WindowPace {
public:
    WindowPace(RefreshChoice choice, HandOver* hand_over) : choice_(choice), hand_over_(hand_over) {}

    // A new display rate, if any, from the next frame on.
    void FollowChanges() {
        RefreshRate display;
        if (!hand_over_->TakeDisplayRate(&display)) return;
        const Pace pace = ChoosePace(choice_, display);
        if (pace.display_unknown && !said_unknown_) {
            SayDisplayRateUnknown();
            said_unknown_ = true;
        }
        SetRefresh(pace.rate);
        hand_over_->FollowDisplay(pace.refreshes_per_frame);
        const RefreshRate stated = BelievableDisplayRate(display) ? display : RefreshRate{0, 1};
        hand_over_->Paced(stated, pace.rate);
        LogPace(pace.rate, pace.refreshes_per_frame, stated);
    }

    // Waits for retrace `n`; true when it is late. In step with the display
    // the window's presents, which wait for its refresh, keep the time, and
    // the clock only where they do not come when due.
    bool Wait(RetracePacer* pacer, uint64_t n) {
        const HandOver::Presenting presenting = hand_over_->presenting();
        if (presenting.refreshes_per_frame > 0 && presenting.vsync && n > 1)
            return pacer->WaitInStep(n, [&](HandOver::TimePoint deadline, HandOver::TimePoint* shown) {
                return hand_over_->WaitShown(n - 1, deadline, shown);
            }) >= 1;
        return pacer->WaitFor(n) >= 1;
    }

private:
    const RefreshChoice choice_;
    HandOver* hand_over_;
    bool said_unknown_ = false;
};

bool RunInWindow(RefreshChoice refresh, uint8_t* exit_code, std::string* reason) {
    auto side = std::make_unique<WindowSide>();
    std::thread window_thread(RunWindow, side.get());
    const WindowSide::Opening opening = AwaitWindow(&side, &window_thread);
    if (opening != WindowSide::Opening::kOpened)
        return LetTheWindowGo(opening, std::move(side), &window_thread, reason);

    ProgramRun run(LocalTimeOfDay());
    Machine& pc = Pc();
    RetracePacer pacer;
    HandOver& hand_over = side->hand_over;
    WindowPace pace(refresh, &hand_over);
    pace.FollowChanges();
    bool closed = false;
    RunHooks hooks;
    hooks.on_event = [&](Event event) {
        if (event != Event::kRetrace) return PassOnBreakSignal();
        pace.FollowChanges();
        const bool late = pace.Wait(&pacer, pc.retraces);
        hand_over.Post(CaptureScreen(), late, pc.retraces);
        closed |= Deliver(hand_over.TakeInputs());
        PassOnBreakSignal();
    };
    hooks.on_wait_for_key = [&]() {
        hand_over.WaitForInput(kWaitForKeySliceMs);
        closed |= Deliver(hand_over.TakeInputs());
        PassOnBreakSignal();
    };

    run.Hook(std::move(hooks));
    const auto start = std::chrono::steady_clock::now();
    pacer.Start();
    *exit_code = run.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t retraces = pc.retraces;
    // The run's exit line at once, whoever watches the window.
    ShowTranscriptOnTerminal();
    if (!closed && !BreakSignalCame()) KeepTheEndScreen(&hand_over);

    hand_over.Stop();
    // A display server that does not answer (stopped, or gone without
    // hanging up) keeps the window's thread; the run's figures are written all the same.
    const bool window_closed = hand_over.WaitUntilClosed(std::chrono::steady_clock::now() + kCloseWait);
    if (window_closed) window_thread.join();
    WriteRunStats(StatsOfTheRun(side.get(), retraces, seconds));
    if (!window_closed) EndBesideAStuckWindow(std::move(side), &window_thread, *exit_code);
    return true;
}

}  // namespace host
