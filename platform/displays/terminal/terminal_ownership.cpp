#include "platform/displays/terminal/terminal_ownership.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/displays/break_signals.h"

namespace host {
namespace {

constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// What the handlers need to give the terminal back; set while it is taken.
volatile sig_atomic_t terminal_taken = 0;
int taken_input = -1, taken_output = -1;
struct termios taken_settings;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

// Let through only while sleeping.
constexpr int kSleepSignals[] = {SIGINT, SIGTERM, SIGWINCH, SIGTSTP};
constexpr int kFatalSignals[] = {SIGHUP, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
constexpr int kFatalCount = int(sizeof kFatalSignals / sizeof kFatalSignals[0]);
struct sigaction previous_fatal[kFatalCount];
struct sigaction previous_winch, previous_stop, previous_continue;

void OnResize(int) { resized = 1; }
void OnContinue(int) { continued = 1; }

// Only async-signal-safe calls.
void GiveBackNow() {
    if (!terminal_taken) return;
    ssize_t written = write(taken_output, kLeave, sizeof kLeave - 1);
    (void)written;
    tcsetattr(taken_input, TCSANOW, &taken_settings);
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

// The terminal back as it was, then the signal's own default action.
void OnFatalSignal(int number) {
    GiveBackNow();
    terminal_taken = 0;
    signal(number, SIG_DFL);
    raise(number);
}

void Handle(int number, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, previous);
}

}  // namespace

TerminalOwnership::TerminalOwnership(int input, const struct termios& settings, TerminalOutput* output)
    : input_(input), settings_(settings), output_(output) {
    // The break, resize and stop signals only arrive while sleeping in
    // ppoll: none can slip in between a check of their flags and the sleep,
    // and a stop never falls between drawing a picture and writing it (which
    // would put the picture on the normal screen).
    sigset_t block;
    sigemptyset(&block);
    for (int number : kSleepSignals) sigaddset(&block, number);
    sigprocmask(SIG_BLOCK, &block, &sleep_mask_);
    for (int number : kSleepSignals) sigdelset(&sleep_mask_, number);

    InstallBreakSignals();
    resized = 0;
    continued = 0;
    Handle(SIGWINCH, OnResize, &previous_winch);
    Handle(SIGCONT, OnContinue, &previous_continue);
    Handle(SIGTSTP, OnStop, &previous_stop);

    taken_input = input_;
    taken_output = output_->fd();
    taken_settings = settings_;
    terminal_taken = 1;
    for (int k = 0; k < kFatalCount; ++k) Handle(kFatalSignals[k], OnFatalSignal, &previous_fatal[k]);

    // Raw: no echo, no line editing, no signals from keys (Ctrl+C is a
    // keystroke as on the PC), no output processing; reads never wait.
    raw_ = settings_;
    cfmakeraw(&raw_);
    raw_.c_cc[VMIN] = 0;
    raw_.c_cc[VTIME] = 0;
    Enter();
}

TerminalOwnership::~TerminalOwnership() {
    if (!given_back_) GiveBack();
}

void TerminalOwnership::Enter() {
    tcsetattr(input_, TCSANOW, &raw_);
    output_->Write(kEnter, sizeof kEnter - 1);
}

void TerminalOwnership::GiveBack() {
    given_back_ = true;
    const int fd = output_->fd();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    output_->Finish(kLeave, -1);
    tcsetattr(input_, TCSADRAIN, &settings_);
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
}

bool TerminalOwnership::TakeResized() {
    if (!resized) return false;
    resized = 0;
    return true;
}

bool TerminalOwnership::TakeContinued() {
    if (!continued) return false;
    continued = 0;
    return true;
}

bool TerminalOwnership::Continued() const { return continued != 0; }

}  // namespace host
