#include "platform/displays/terminal/terminal_ownership.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/os/fatal_signals.h"
#include "platform/os/output_file.h"
#include "platform/os/pipe_signal.h"

namespace host {
namespace {

// The sequences that take the terminal and give it back: the alternate
// screen and the hidden cursor where the terminal has them, else the normal
// screen, cleared of the pictures at the end.
struct Sequences {
    std::string enter, leave;
};
Sequences SequencesFor(const TerminalCapabilities& capabilities) {
    Sequences sequences;
    if (capabilities.alternate_screen) sequences.enter += "\x1b[?1049h";
    if (capabilities.cursor_hiding) sequences.enter += "\x1b[?25l";
    sequences.leave = "\x1b[0m";
    if (capabilities.cursor_hiding) sequences.leave += "\x1b[?25h";
    sequences.leave += capabilities.alternate_screen ? "\x1b[?1049l" : "\x1b[H\x1b[2J";
    return sequences;
}
// How long the terminal may take the end of the last picture's sequence,
// the leave sequence and the exit line before it loses the pictures it has
// not read yet; one that takes nothing is never waited for longer.
constexpr int kGiveBackMilliseconds = 250;
// A handler only tries briefly: it may have come because the terminal hangs.
constexpr int kHandlerMilliseconds = 100;

// What the handlers need to give the terminal back; set while it is taken.
volatile sig_atomic_t terminal_taken = 0;
int taken_input = -1, taken_output = -1;
struct termios taken_settings;
char taken_leave[32];
size_t taken_leave_size = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

// Let through only while sleeping: the break signals, resizes and stops.
constexpr int kSleepSignals[] = {SIGINT, SIGTERM, SIGWINCH, SIGTSTP};
constexpr int kSignalSlots = 65;  // signal numbers 1..64
struct sigaction previous_fatal[kSignalSlots];
bool fatal_taken[kSignalSlots];
struct sigaction previous_winch, previous_stop, previous_continue;

// Every fatal signal but the break signals, which zyk has handlers for.
template <typename Each>
void ForEachFatalButBreak(Each each) {
    ForEachFatalSignal([&](int number) {
        if (number != SIGINT && number != SIGTERM && number < kSignalSlots) each(number);
    });
}

void OnResize(int) { resized = 1; }
void OnContinue(int) { continued = 1; }

// Only async-signal-safe calls.
void GiveBackNow() {
    if (!terminal_taken) return;
    WriteLast(taken_output, nullptr, 0, taken_leave, taken_leave_size, kHandlerMilliseconds);
    tcsetattr(taken_input, TCSANOW, &taken_settings);
}

void Handle(int number, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, previous);
}

// The signals that only arrive while sleeping in ppoll.
sigset_t SleepSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : kSleepSignals) sigaddset(&set, number);
    return set;
}

// Stopped from outside (kill -TSTP; the keyboard's Ctrl+Z is a keystroke):
// the terminal goes back as it was while stopped, and is taken again, and
// redrawn, when the run goes on.
void OnStop(int number) {
    const int saved_errno = errno;
    GiveBackNow();
    Handle(number, SIG_DFL, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(number);  // stops here until SIGCONT
    Handle(number, OnStop, nullptr);
    continued = 1;
    errno = saved_errno;
}

// The terminal back as it was and a file being written removed, then the
// signal's own default action, so that the parent sees the real cause. A
// SIGPIPE of our own write is no cause to end: the write fails with EPIPE.
void OnFatalSignal(int number, siginfo_t* info, void*) {
    if (number == SIGPIPE && FromOwnWrite(info)) return;
    const int saved_errno = errno;
    GiveBackNow();
    terminal_taken = 0;
    RemovePendingOutput();
    signal(number, SIG_DFL);
    raise(number);  // delivered as the handler returns
    errno = saved_errno;
}

}  // namespace

TerminalOwnership::TerminalOwnership(int input, const struct termios& settings, TerminalOutput* output,
                                     const TerminalCapabilities& capabilities)
    : input_(input), settings_(settings), output_(output) {
    Sequences sequences = SequencesFor(capabilities);
    enter_ = std::move(sequences.enter);
    leave_ = std::move(sequences.leave);
    taken_leave_size = std::min(leave_.size(), sizeof taken_leave);
    std::memcpy(taken_leave, leave_.data(), taken_leave_size);

    // The break, resize and stop signals only arrive while sleeping in
    // ppoll: none can slip in between a check of their flags and the sleep,
    // and a stop never falls between drawing a picture and writing it (which
    // would put the picture on the normal screen).
    const sigset_t block = SleepSignals();
    sigprocmask(SIG_BLOCK, &block, &sleep_mask_);
    for (int number : kSleepSignals) sigdelset(&sleep_mask_, number);

    resized = 0;
    continued = 0;
    Handle(SIGWINCH, OnResize, &previous_winch);
    Handle(SIGCONT, OnContinue, &previous_continue);
    Handle(SIGTSTP, OnStop, &previous_stop);

    taken_input = input_;
    taken_output = output_->fd();
    taken_settings = settings_;
    terminal_taken = 1;
    struct sigaction fatal = {};
    fatal.sa_sigaction = OnFatalSignal;
    fatal.sa_flags = SA_SIGINFO;
    sigemptyset(&fatal.sa_mask);
    ForEachFatalButBreak(
        [&](int number) { fatal_taken[number] = sigaction(number, &fatal, &previous_fatal[number]) == 0; });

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
    output_->Write(enter_);
}

void TerminalOwnership::GiveBack(const std::string& exit_lines) {
    given_back_ = true;
    output_->Finish(leave_ + exit_lines, kGiveBackMilliseconds);
    tcsetattr(input_, TCSANOW, &settings_);  // now: waiting for the output to drain could take forever
    terminal_taken = 0;
    ForEachFatalButBreak([](int number) {
        if (fatal_taken[number]) sigaction(number, &previous_fatal[number], nullptr);
    });
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGTSTP, &previous_stop, nullptr);
    sigaction(SIGCONT, &previous_continue, nullptr);
    const sigset_t unblock = SleepSignals();
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void TerminalOwnership::LetSignalsIn() {
    const timespec now = {0, 0};
    ppoll(nullptr, 0, &now, &sleep_mask_);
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
