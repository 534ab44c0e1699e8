/*
 * One handler sets two flags: TakeBreakSignal consumes break_signal, while any_break_signal stays
 * set, so BreakSignalCame still answers true after the press has been passed on.
 */
#include "platform/live_run/break_signals.h"

#include <signal.h>

#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

volatile sig_atomic_t break_signal = 0;
volatile sig_atomic_t any_break_signal = 0;

void OnSignal(int) { break_signal = any_break_signal = 1; }

}  // namespace

void InstallBreakSignals() {
    // The zeroed sa_flags leave out SA_RESTART, so a signal makes a blocking poll() return with
    // EINTR.
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool TakeBreakSignal() {
    // Signals that come before the flag is taken merge into one press.
    if (!break_signal) return false;
    break_signal = 0;
    return true;
}

bool BreakSignalCame() { return any_break_signal != 0; }

void PassOnBreakSignal() {
    if (TakeBreakSignal()) PressCtrlBreak();
}

}  // namespace host
