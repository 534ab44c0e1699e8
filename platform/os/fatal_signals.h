// The signals whose default action ends the process: every one a handler of
// ours must clean up after and then end by (SIGKILL and SIGSTOP cannot be
// caught, and so are not among them).
#ifndef ZYK_PLATFORM_OS_FATAL_SIGNALS_H
#define ZYK_PLATFORM_OS_FATAL_SIGNALS_H

#include <signal.h>

namespace host {

constexpr int kFixedFatalSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                      SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                      SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Calls each(number) for every fatal signal, the real-time ones included.
template <typename Each>
void ForEachFatalSignal(Each each) {
    for (int number : kFixedFatalSignals) each(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) each(number);
}

}  // namespace host

#endif
