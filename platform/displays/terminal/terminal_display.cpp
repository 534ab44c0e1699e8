// The intro in a terminal: the emulated PC paced to the VGA's refresh, its
// screen as braille cells on the alternate screen, the terminal's keys as the
// PC's keystrokes, and the terminal given back as it was on every way out.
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
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "platform/displays/break_signals.h"
#include "platform/displays/console_transcript.h"
#include "platform/displays/local_clock.h"
#include "platform/displays/retrace_pacer.h"
#include "platform/displays/terminal/terminal_keys.h"
#include "platform/displays/terminal/terminal_picture.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInput = STDIN_FILENO;
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// A picture is skipped when the run is this many frames behind the clock.
constexpr double kLateFrames = 1.0;

// What a fatal signal's handler needs to give the terminal back; set while
// a run has the terminal.
volatile sig_atomic_t terminal_taken = 0;
int taken_output = -1;
struct termios taken_settings;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

constexpr int kSleepSignals[] = {SIGINT, SIGTERM, SIGWINCH, SIGTSTP};
constexpr int kFatalSignals[] = {SIGHUP, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
constexpr int kFatalCount = int(sizeof kFatalSignals / sizeof kFatalSignals[0]);
struct sigaction previous_fatal[kFatalCount];
struct sigaction previous_winch, previous_stop, previous_continue;

void OnResize(int) { resized = 1; }
void OnContinue(int) { continued = 1; }

void GiveBackNow() {
    if (!terminal_taken) return;
    ssize_t written = write(taken_output, kLeave, sizeof kLeave - 1);
    (void)written;
    tcsetattr(kInput, TCSANOW, &taken_settings);
}

// Stopped from outside (kill -TSTP; the keyboard's Ctrl+Z is a keystroke):
// the terminal goes back as it was while stopped, and is taken again, and
// redrawn, when the run goes on.
void OnStop(int number) {
    const int saved_errno = errno;
    GiveBackNow();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(number);  // stops here until SIGCONT
    action.sa_handler = OnStop;
    sigaction(number, &action, nullptr);
    continued = 1;
    errno = saved_errno;
}

// Only async-signal-safe calls: the terminal back as it was, then the
// signal's own default action.
void OnFatalSignal(int number) {
    GiveBackNow();
    terminal_taken = 0;
    signal(number, SIG_DFL);
    raise(number);
}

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
    TerminalRun(int output, bool nonblocking, const struct termios& settings)
        : output_(output), nonblocking_(nonblocking), settings_(settings),
          painter_(ColourDepthFor(std::getenv("COLORTERM"))) {}

    uint8_t Run();

private:
    void TakeTerminal();
    void EnterPicture();
    void GiveBack();
    void OnRetrace();
    void OnWaitForKey();
    // Sleeps in ppoll until `deadline` or, without one, until something
    // happens; reads the keyboard and drains output meanwhile.
    void Wait(const Clock::time_point* deadline);
    void ReadInput();
    void ExpireEscape();
    void Deliver();
    void DrawPicture();
    void Write(const char* data, size_t size);
    void Drain();
    void TerminalGone();
    void WriteStats() const;

    const int output_;
    const bool nonblocking_;
    const struct termios settings_;
    struct termios raw_;
    TerminalPainter painter_;
    TerminalKeyDecoder keys_;
    std::vector<Keystroke> decoded_;
    Clock::time_point escape_deadline_;
    RetracePacer pacer_;
    sigset_t run_mask_;  // the mask to sleep with: the break and resize signals let through
    std::string frame_;
    std::string pending_;  // bytes of earlier pictures the terminal has not taken yet
    size_t pending_from_ = 0;
    bool gone_ = false;    // the terminal hung up or failed: nothing more to draw or read
    BrailleCell cells_[kCells];
    Clock::time_point started_;
    uint64_t pictures_ = 0, skipped_ = 0, bytes_ = 0;
};

void TerminalRun::TakeTerminal() {
    // The break, resize and stop signals only arrive while sleeping in
    // ppoll: none can slip in between a check of their flags and the sleep,
    // and a stop never falls between drawing a picture and writing it (which
    // would put the picture on the normal screen).
    sigset_t block;
    sigemptyset(&block);
    for (int number : kSleepSignals) sigaddset(&block, number);
    sigprocmask(SIG_BLOCK, &block, &run_mask_);
    for (int number : kSleepSignals) sigdelset(&run_mask_, number);

    InstallBreakSignals();
    resized = 0;
    struct sigaction action = {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &previous_winch);
    continued = 0;
    action.sa_handler = OnContinue;
    sigaction(SIGCONT, &action, &previous_continue);
    action.sa_handler = OnStop;
    sigaction(SIGTSTP, &action, &previous_stop);

    taken_output = output_;
    taken_settings = settings_;
    terminal_taken = 1;
    struct sigaction fatal = {};
    fatal.sa_handler = OnFatalSignal;
    sigemptyset(&fatal.sa_mask);
    for (int k = 0; k < kFatalCount; ++k) sigaction(kFatalSignals[k], &fatal, &previous_fatal[k]);

    // Raw: no echo, no line editing, no signals from keys (Ctrl+C is a
    // keystroke as on the PC), no output processing; reads never wait.
    raw_ = settings_;
    cfmakeraw(&raw_);
    raw_.c_cc[VMIN] = 0;
    raw_.c_cc[VTIME] = 0;
    EnterPicture();
}

// Raw mode, the alternate screen without a cursor, and a picture to be
// drawn whole.
void TerminalRun::EnterPicture() {
    tcsetattr(kInput, TCSANOW, &raw_);
    Write(kEnter, sizeof kEnter - 1);
    painter_.Reset(SizeOf(output_));
}

void TerminalRun::GiveBack() {
    if (nonblocking_) fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) & ~O_NONBLOCK);
    std::string last;
    if (!gone_) last = pending_.substr(pending_from_);  // a picture cut short would garble what follows
    last += kLeave;
    size_t done = 0;
    while (done < last.size()) {
        const ssize_t n = write(output_, last.data() + done, last.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
        bytes_ += uint64_t(n);
    }
    tcsetattr(kInput, TCSADRAIN, &settings_);
    terminal_taken = 0;
    for (int k = 0; k < kFatalCount; ++k) sigaction(kFatalSignals[k], &previous_fatal[k], nullptr);
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGTSTP, &previous_stop, nullptr);
    sigaction(SIGCONT, &previous_continue, nullptr);
    RestoreBreakSignals();
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int number : kSleepSignals) sigaddset(&unblock, number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);

    // What the program left on its console ("made by ZYK", or the break's
    // "^C"), on the terminal itself as the PC shows it whatever the redirection.
    const std::string text = ConsoleTranscriptForTerminal();
    done = 0;
    while (done < text.size()) {
        const ssize_t n = write(output_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
}

uint8_t TerminalRun::Run() {
    PowerOn(LocalTimeOfDay());
    TakeTerminal();
    Pc().on_event = [this](Event event) {
        if (event == Event::kRetrace) OnRetrace();
    };
    Pc().on_wait_for_key = [this] { OnWaitForKey(); };
    started_ = Clock::now();
    pacer_.Start();
    const uint8_t code = RunProgram();
    Pc().on_event = nullptr;
    Pc().on_wait_for_key = nullptr;
    GiveBack();
    WriteStats();
    return code;
}

void TerminalRun::OnRetrace() {
    const uint64_t n = Pc().retraces;
    const Clock::time_point due = pacer_.DueTime(n);
    Wait(&due);
    const double late = pacer_.WaitFor(n);  // past due now: it only measures, and restarts after a stall
    if (gone_) {
    } else if (pending_from_ < pending_.size() || late > kLateFrames) {
        ++skipped_;
    } else {
        DrawPicture();
    }
    ExpireEscape();
    Deliver();
    if (TakeBreakSignal()) PressCtrlBreak();
}

void TerminalRun::OnWaitForKey() {
    if (TakeBreakSignal()) {
        PressCtrlBreak();
        return;
    }
    if (gone_) {
        PressCtrlBreak();
        return;
    }
    if (keys_.Waiting()) Wait(&escape_deadline_);
    else Wait(nullptr);
    ExpireEscape();
    Deliver();
    if (TakeBreakSignal()) PressCtrlBreak();
}

void TerminalRun::Wait(const Clock::time_point* deadline) {
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) return;
        pollfd fds[2];
        nfds_t count = 0;
        int input = -1, drain = -1;
        if (!gone_) {
            input = int(count);
            fds[count++] = pollfd{kInput, POLLIN, 0};
        }
        if (!gone_ && pending_from_ < pending_.size()) {
            drain = int(count);
            fds[count++] = pollfd{output_, POLLOUT, 0};
        }
        timespec timeout;
        if (deadline) timeout = PollTimeout(*deadline - now);
        const int ready = ppoll(fds, count, deadline ? &timeout : nullptr, &run_mask_);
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
        if (input >= 0 && (fds[input].revents & POLLIN)) ReadInput();
        else if (input >= 0 && (fds[input].revents & (POLLHUP | POLLERR | POLLNVAL))) TerminalGone();
        if (drain >= 0 && (fds[drain].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL))) Drain();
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
    keys_.Feed(bytes, size_t(n), &decoded_);
    if (keys_.Waiting()) escape_deadline_ = Clock::now() + std::chrono::milliseconds(kEscapeWaitMilliseconds);
    Deliver();
}

void TerminalRun::ExpireEscape() {
    if (keys_.Waiting() && Clock::now() >= escape_deadline_) keys_.Flush(&decoded_);
}

void TerminalRun::Deliver() {
    // A full queue drops the key, as the BIOS does.
    for (const Keystroke& key : decoded_) PushKeystroke(key.character, key.scan);
    decoded_.clear();
}

void TerminalRun::DrawPicture() {
    if (continued) {
        continued = 0;
        resized = 0;
        EnterPicture();
    }
    if (resized) {
        resized = 0;
        painter_.Reset(SizeOf(output_));
    }
    const Machine& pc = Pc();
    if (pc.mode == 0x13) {
        PlaneToBraille(pc.plane, pc.dac, cells_);
    } else {
        for (BrailleCell& cell : cells_) cell = BrailleCell{};
    }
    frame_.clear();
    painter_.Paint(cells_, &frame_);
    ++pictures_;
    if (!frame_.empty()) Write(frame_.data(), frame_.size());
}

// One write for the whole picture; what the terminal does not take now is
// kept and drained before the next picture is drawn.
void TerminalRun::Write(const char* data, size_t size) {
    if (gone_) return;
    if (pending_from_ < pending_.size()) {
        pending_.append(data, size);
        Drain();
        return;
    }
    const ssize_t n = write(output_, data, size);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        TerminalGone();
        return;
    }
    const size_t done = n > 0 ? size_t(n) : 0;
    bytes_ += done;
    if (done < size) {
        pending_.assign(data + done, size - done);
        pending_from_ = 0;
    }
}

void TerminalRun::Drain() {
    if (continued) {
        // Stopped and going on: the screen is drawn anew, what was left of
        // the last picture would only land on the normal screen.
        pending_.clear();
        pending_from_ = 0;
        return;
    }
    while (pending_from_ < pending_.size()) {
        const ssize_t n = write(output_, pending_.data() + pending_from_, pending_.size() - pending_from_);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) {
            TerminalGone();
            return;
        }
        pending_from_ += size_t(n);
        bytes_ += uint64_t(n);
    }
    pending_.clear();
    pending_from_ = 0;
}

// Nobody is watching any more: the run ends as the break key ends it.
void TerminalRun::TerminalGone() {
    if (gone_) return;
    gone_ = true;
    pending_.clear();
    pending_from_ = 0;
    PressCtrlBreak();
}

// For the benchmark: what the run did, when ZYK_STATS names a file.
void TerminalRun::WriteStats() const {
    const char* path = std::getenv("ZYK_STATS");
    if (!path || !*path) return;
    FILE* file = std::fopen(path, "w");
    if (!file) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    std::fprintf(file, "seconds %.3f\nframes %llu\npictures %llu\nskipped %llu\nbytes %llu\n", seconds,
                 (unsigned long long)Pc().retraces, (unsigned long long)pictures_, (unsigned long long)skipped_,
                 (unsigned long long)bytes_);
    std::fclose(file);
}

}  // namespace

bool RunInTerminal(uint8_t* exit_code, std::string* reason) {
    if (!isatty(kInput)) {
        *reason = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        *reason = "standard output is not a terminal";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (term && !std::strcmp(term, "dumb")) {
        *reason = "the terminal (TERM=dumb) cannot place the cursor";
        return false;
    }
    struct termios settings;
    if (tcgetattr(kInput, &settings) != 0) {
        *reason = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    // Our own open of the terminal, so that writing without waiting does
    // not change standard output for the shell that shares it.
    bool nonblocking = true;
    int output = -1;
    if (const char* name = ttyname(STDOUT_FILENO)) output = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (output < 0) {
        nonblocking = false;
        output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    }
    if (output < 0) {
        *reason = std::string("cannot open the terminal: ") + std::strerror(errno);
        return false;
    }
    {
        TerminalRun run(output, nonblocking, settings);
        *exit_code = run.Run();
    }
    close(output);
    return true;
}

}  // namespace host
