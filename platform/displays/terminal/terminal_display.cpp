// The intro in a terminal: the emulated PC paced to the VGA's refresh, its
// screen as braille cells on the alternate screen, the terminal's keys as the
// PC's keystrokes. The terminal itself is taken and given back by
// TerminalOwnership, the pictures go out through TerminalOutput.
#include "platform/displays/displays.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"
#include "platform/live_run/break_signals.h"
#include "platform/live_run/console_transcript.h"
#include "platform/os/local_clock.h"
#include "platform/live_run/retrace_pacer.h"
#include "platform/live_run/run_stats.h"
#include "platform/displays/key_press.h"
#include "platform/displays/terminal/terminal_keys.h"
#include "platform/displays/terminal/terminal_output.h"
#include "platform/displays/terminal/terminal_ownership.h"
#include "platform/displays/terminal/terminal_picture.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInput = STDIN_FILENO;
// A picture is skipped when the run is this many frames behind the clock.
constexpr double kLateFrames = 1.0;

TerminalSize SizeOf(int fd) {
    struct winsize size = {};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return TerminalSize{};
    return TerminalSize{size.ws_col, size.ws_row};
}

timespec PollTimeout(Clock::duration duration) {
    if (duration < Clock::duration::zero()) duration = Clock::duration::zero();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

class TerminalRun {
public:
    TerminalRun(int output, const struct termios& settings, const TerminalEnvironment& environment)
        : settings_(settings),
          output_(output),
          painter_(TerminalStyleFor(environment)),
          capabilities_(environment.terminfo) {}

    // The run at `refresh`, the VGA's unless it is a rate of its own.
    uint8_t Run(RefreshRate refresh);

private:
    void OnRetrace();
    void OnWaitForKey();
    // Sleeps in ppoll until `deadline` or, without one, until something
    // happens; reads the keyboard and drains output meanwhile.
    void Wait(const Clock::time_point* deadline);
    void ReadInput();
    void ExpireEscape();
    void Deliver();
    void DrawPicture();
    void TerminalGone();

    const struct termios settings_;
    TerminalOutput output_;
    TerminalOwnership* terminal_ = nullptr;  // while the run has the terminal
    TerminalPainter painter_;
    const TerminalCapabilities capabilities_;
    TerminalKeyReader keys_;
    int typed_ = 0;  // keystrokes read and not yet queued
    Clock::time_point escape_deadline_;
    RetracePacer pacer_;
    std::string frame_;
    BrailleCell cells_[kCells];
    PictureTiming timing_;
    uint64_t skipped_ = 0;
    bool broken_off_ = false;  // the terminal went away and the run was broken off
};

uint8_t TerminalRun::Run(RefreshRate refresh) {
    ProgramRun run(LocalTimeOfDay());
    SetRefresh(refresh);
    uint8_t code;
    Clock::time_point started;
    {
        TerminalOwnership terminal(kInput, settings_, &output_, capabilities_);
        terminal_ = &terminal;
        painter_.Reset(SizeOf(output_.fd()));
        RunHooks hooks;
        hooks.on_event = [this](Event event) {
            if (event == Event::kRetrace) return OnRetrace();
            // A step of start-up or of the exit sequence: a break that has
            // come meanwhile goes in, for the program's next look at it.
            terminal_->LetSignalsIn();
            PassOnBreakSignal();
        };
        hooks.on_wait_for_key = [this] { OnWaitForKey(); };
        run.Hook(std::move(hooks));
        started = Clock::now();
        pacer_.Start();
        code = run.Run();
        // What the program left on its console ("made by ZYK", or the
        // break's "^C"), on the terminal itself as the PC shows it whatever
        // the redirection, right behind the leave, still in raw mode.
        terminal.GiveBack(ConsoleTranscriptForTerminal());
        terminal_ = nullptr;
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const TerminalSize size = SizeOf(output_.fd());
    RunStats stats = timing_.Stats("terminal", Pc().retraces, seconds, painter_.Drawing(), size.columns, size.rows);
    stats.skipped = skipped_;
    stats.bytes = output_.bytes();
    stats.refresh = RateHz(Pc().refresh);
    stats.refresh_exact = RateFraction(Pc().refresh);
    WriteRunStats(stats);
    return code;
}

void TerminalRun::OnRetrace() {
    const uint64_t n = Pc().retraces;
    const Clock::time_point due = pacer_.DueTime(n);
    Wait(&due);
    const double late = pacer_.Arrived(n);
    if (output_.gone()) {
    } else if (output_.Busy() || late > kLateFrames) {
        ++skipped_;
    } else {
        // A picture later than that was skipped above: none drawn is late.
        DrawPicture();
        timing_.Presented(false, n);
    }
    ExpireEscape();
    Deliver();
    PassOnBreakSignal();
}

void TerminalRun::OnWaitForKey() {
    if (TakeBreakSignal() || output_.gone()) {
        PressCtrlBreak();
        return;
    }
    if (keys_.Waiting())
        Wait(&escape_deadline_);
    else
        Wait(nullptr);
    ExpireEscape();
    Deliver();
    PassOnBreakSignal();
}

void TerminalRun::Wait(const Clock::time_point* deadline) {
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) return;
        pollfd fds[2];
        nfds_t count = 0;
        int input = -1, drain = -1;
        if (!output_.gone()) {
            input = int(count);
            fds[count++] = pollfd{kInput, POLLIN, 0};
        }
        if (output_.Busy()) {
            drain = int(count);
            fds[count++] = pollfd{output_.fd(), POLLOUT, 0};
        }
        timespec timeout;
        if (deadline) timeout = PollTimeout(*deadline - now);
        const int ready = ppoll(fds, count, deadline ? &timeout : nullptr, terminal_->sleep_mask());
        if (ready < 0) {
            if (errno != EINTR) {
                TerminalGone();
                return;
            }
            // A signal: its flag is looked at once the retrace is due, or
            // now when waiting for a key.
            if (!deadline) return;
            continue;
        }
        if (input >= 0 && (fds[input].revents & POLLIN))
            ReadInput();
        else if (input >= 0 && (fds[input].revents & (POLLHUP | POLLERR | POLLNVAL)))
            TerminalGone();
        if (drain >= 0 && (fds[drain].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL))) {
            // Stopped and going on: the screen is drawn anew, what was left
            // of the last picture would only land on the normal screen.
            if (terminal_->Continued())
                output_.Discard();
            else if (!output_.Drain())
                TerminalGone();
        }
        if (!deadline && ready > 0) return;
    }
}

void TerminalRun::ReadInput() {
    uint8_t bytes[256];
    const ssize_t n = read(kInput, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        TerminalGone();  // readable yet nothing there: the terminal hung up
        return;
    }
    if (n < 0) return;
    typed_ += keys_.Feed(bytes, size_t(n));
    if (keys_.Waiting()) escape_deadline_ = Clock::now() + std::chrono::milliseconds(kEscapeWaitMilliseconds);
    Deliver();
}

void TerminalRun::ExpireEscape() {
    if (keys_.Waiting() && Clock::now() >= escape_deadline_) typed_ += keys_.Flush();
}

void TerminalRun::Deliver() {
    for (; typed_ > 0; --typed_) QueueKeystroke();
}

void TerminalRun::DrawPicture() {
    if (terminal_->TakeContinued()) {
        terminal_->TakeResized();
        terminal_->Enter();
        painter_.Reset(SizeOf(output_.fd()));
    }
    if (terminal_->TakeResized()) painter_.Reset(SizeOf(output_.fd()));
    const Machine& pc = Pc();
    if (pc.mode == 0x13) {
        PlaneToBraille(pc.plane, pc.dac, cells_);
    } else {
        for (BrailleCell& cell : cells_) cell = BrailleCell{};
    }
    frame_.clear();
    painter_.Paint(cells_, &frame_);
    if (!frame_.empty() && !output_.Write(frame_)) TerminalGone();
}

// Nobody is watching any more: the run ends as the break key ends it.
void TerminalRun::TerminalGone() {
    if (broken_off_) return;
    broken_off_ = true;
    output_.SetGone();
    PressCtrlBreak();
}

// Our own open of standard output's terminal, so that writing without
// waiting does not change standard output for the shell that shares it. By
// its name, else as the controlling terminal (/dev/tty, which anyone may
// open: after `su - user` the device is root's) where that is the one,
// else through /proc.
int OpenTerminalForWriting() {
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    if (const char* name = ttyname(STDOUT_FILENO)) {
        const int output = open(name, kFlags);
        if (output >= 0) return output;
    }
    // tcgetpgrp answers only for the controlling terminal.
    if (tcgetpgrp(STDOUT_FILENO) != -1) {
        const int output = open("/dev/tty", kFlags);
        if (output >= 0) return output;
    }
    return open("/proc/self/fd/1", kFlags);
}

}  // namespace

bool RunInTerminal(RefreshChoice refresh, uint8_t* exit_code, std::string* reason) {
    if (!isatty(kInput)) {
        *reason = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        *reason = "standard output is not a terminal";
        return false;
    }
    const TerminalEnvironment environment = TerminalEnvironmentNow();
    const char* term = environment.term;
    if (term &&
        (!std::strcmp(term, "dumb") || (environment.terminfo.known && !environment.terminfo.cursor_addressing))) {
        *reason = std::string("the terminal (TERM=") + term + ") cannot place the cursor";
        return false;
    }
    struct termios settings;
    if (tcgetattr(kInput, &settings) != 0) {
        *reason = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    int output = OpenTerminalForWriting();
    // Where it cannot be opened anew (after su - user -c there is no
    // controlling terminal either), standard output itself: made
    // non-blocking while the run has it, and given back as it was.
    int shared_flags = -1;
    if (output < 0 && (output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)) >= 0) {
        shared_flags = fcntl(output, F_GETFL);
        if (shared_flags < 0 || fcntl(output, F_SETFL, shared_flags | O_NONBLOCK) != 0) {
            close(output);
            output = -1;
        }
    }
    if (output < 0) {
        *reason = std::string("cannot open the terminal: ") + std::strerror(errno);
        return false;
    }
    const Pace pace = ChoosePace(refresh, {0, 1});
    if (pace.display_unknown)
        std::fprintf(stderr, "zyk: a terminal has no refresh rate to follow; keeping the VGA's %s Hz\n",
                     RateHz(kVgaRefresh).c_str());
    {
        TerminalRun run(output, settings, environment);
        *exit_code = run.Run(pace.rate);
    }
    if (shared_flags >= 0) fcntl(output, F_SETFL, shared_flags);
    close(output);
    return true;
}

}  // namespace host
