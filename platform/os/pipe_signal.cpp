/*
 * One handler judges SIGPIPE by its sender's process id, and either returns or cleans up and dies.
 */
#include "platform/os/pipe_signal.h"

#include <unistd.h>

#include "platform/os/output_file.h"

namespace host {
namespace {

void OnPipeSignal(int number, siginfo_t* info, void*) {
    if (FromOwnWrite(info)) return;  // the write returns EPIPE
    RemovePendingOutput();
    // SIGPIPE stays blocked while its handler runs, so the raised one ends the process on return.
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

bool FromOwnWrite(const siginfo_t* info) { return info->si_code == SI_USER && info->si_pid == getpid(); }

void TakeBrokenPipesAsErrors() {
    struct sigaction action = {};
    action.sa_sigaction = OnPipeSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace host
