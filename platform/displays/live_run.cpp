/*
 * Keeps a live run in step with the steady clock, turns signals into a flag that is polled, and
 * reads back the text left on the emulated screen. Start comes before the first wait, and
 * InstallBreakSignals before RestoreBreakSignals, which puts back the handlers saved by the
 * former.
 */
#include "platform/displays/live_run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <thread>

#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

volatile sig_atomic_t break_signal = 0;
struct sigaction previous_int, previous_term;

void OnSignal(int) { break_signal = 1; }

constexpr double kStallFrames = 8;

}  // namespace

void RetracePacer::Start() {
    start_ = std::chrono::steady_clock::now();
    first_ = 0;
}

std::chrono::steady_clock::time_point RetracePacer::DueTime(uint64_t n) const {
    using Seconds = std::chrono::duration<double>;
    // Counted from first_, so n must not be below it: the subtraction is unsigned. At 70.086 Hz,
    // 70 retraces after first_ is about 0.9988 s after start_.
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        Seconds(double(n - first_) / kRetraceHz));
}

double RetracePacer::WaitFor(uint64_t n) {
    using Seconds = std::chrono::duration<double>;
    const auto due = DueTime(n);
    const auto now = std::chrono::steady_clock::now();
    if (now < due) {
        std::this_thread::sleep_until(due);
        return 0;
    }
    const double late = Seconds(now - due).count() * kRetraceHz;
    // Ten frames late at n = 500, the schedule restarts with 500 due now and 501 one frame on, and
    // 10 is still returned. Up to eight frames late the schedule stands, and the next waits return
    // at once until the run has caught up.
    if (late > kStallFrames) {
        start_ = now;
        first_ = n;
    }
    return late;
}

void InstallBreakSignals() {
    break_signal = 0;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_int);
    sigaction(SIGTERM, &action, &previous_term);
}

void RestoreBreakSignals() {
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
}

bool TakeBreakSignal() {
    if (!break_signal) return false;
    // Several signals that arrive before this is cleared count as one break.
    break_signal = 0;
    return true;
}

bool BreakSignalPending() { return break_signal != 0; }

ClockTime LocalTimeOfDay() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local;
    localtime_r(&now.tv_sec, &local);
    return ClockTime{uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(local.tm_sec),
                     uint8_t(now.tv_nsec / 10000000)};
}

std::string ConsoleTranscript() {
    const Machine& pc = Pc();
    if (!IsTextMode(pc.mode)) return pc.graphics_echo.empty() ? "" : pc.graphics_echo + "\n";
    std::string lines;
    for (int row = 0; row < pc.cursor_row && row < kTextRows; ++row) {
        std::string line;
        for (int column = 0; column < kTextColumns; ++column) line += char(TextCharacterAt(row, column));
        // On a blank row the search gives npos, which wraps to 0 when 1 is added, so the whole row
        // is erased and an empty line remains.
        line.erase(line.find_last_not_of(' ') + 1);
        lines += line + "\n";
    }
    return lines;
}

void ShowTranscriptOnTerminal() {
    const std::string text = ConsoleTranscript();
    if (text.empty()) return;
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ssize_t written = write(tty, out.data(), out.size());
    (void)written;
    close(tty);
}

}  // namespace host
