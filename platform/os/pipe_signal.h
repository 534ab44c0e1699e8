// SIGPIPE, the same in every program of ours (each calls this first): a
// write to a pipe nobody reads fails with EPIPE, as an error the writer
// reports, instead of killing the program silently; SIGPIPE sent from
// outside still ends the process as by default, once a file being written
// is removed.
#ifndef ZYK_PLATFORM_OS_PIPE_SIGNAL_H
#define ZYK_PLATFORM_OS_PIPE_SIGNAL_H

#include <signal.h>

namespace host {

// For the rest of the process.
void TakeBrokenPipesAsErrors();

// Whether a SIGPIPE came from a write of this process's own (the kernel
// sends it on the writer's behalf) rather than from kill().
bool FromOwnWrite(const siginfo_t* info);

}  // namespace host

#endif
