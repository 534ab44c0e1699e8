// What a display needs to run the intro for a person: pacing to the VGA's
// refresh on a steady clock, the break signals, the time of day, and what the
// program left on its console.
#ifndef ZYK_PLATFORM_DISPLAYS_LIVE_RUN_H
#define ZYK_PLATFORM_DISPLAYS_LIVE_RUN_H

#include <stdint.h>

#include <chrono>
#include <string>

#include "platform/pc.h"

namespace host {

// Retrace n is due at start + n / 70.086 s. The schedule is kept from the
// start, so rounding never accumulates into drift; after a stall of more
// than a few frames it restarts from now rather than racing to catch up.
class RetracePacer {
public:
    void Start();
    // Sleeps until retrace `n` is due. Returns how late it was, in frames.
    double WaitFor(uint64_t n);
    // When retrace `n` is due, for a display that waits in poll() instead
    // (and then calls WaitFor, which no longer sleeps, for the lateness).
    std::chrono::steady_clock::time_point DueTime(uint64_t n) const;

private:
    std::chrono::steady_clock::time_point start_;
    uint64_t first_ = 0;
};

// SIGINT and SIGTERM act as the break key. The handler only sets a flag;
// the display turns it into the BIOS's Ctrl+Break sequence between frames.
void InstallBreakSignals();
void RestoreBreakSignals();
bool TakeBreakSignal();
// The flag itself, for a display that sleeps in poll() or select() and
// wants to know why it woke.
bool BreakSignalPending();

// The local time of day, for a run whose tint and message should differ from
// the last.
ClockTime LocalTimeOfDay();

// What the program wrote to its console, as lines: in text mode the rows
// above the cursor, right-trimmed; in graphics mode the characters the BIOS
// drew since the mode was set (the break echo).
std::string ConsoleTranscript();

// Writes the transcript to the controlling terminal, never to standard
// output, as DOS shows the exit line on the screen whatever the
// redirection. Quietly does nothing without a terminal.
void ShowTranscriptOnTerminal();

}  // namespace host

#endif
