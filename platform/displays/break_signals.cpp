/*
 * Turns SIGINT and SIGTERM into a flag for the program to poll. TakeBreakSignal clears the flag
 * and BreakSignalPending leaves it, so several signals before a take count as one.
 * InstallBreakSignals must come before RestoreBreakSignals, which puts back the handlers it saved.
 */
#include "platform/displays/break_signals.h"

#include <signal.h>

namespace host {
namespace {

volatile sig_atomic_t break_signal = 0;
struct sigaction previous_int, previous_term;

void OnSignal(int) { break_signal = 1; }

}  // namespace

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
    break_signal = 0;
    return true;
}

bool BreakSignalPending() { return break_signal != 0; }

}  // namespace host
