// SIGINT and SIGTERM act as the break key, from InstallBreakSignals at the
// start of zyk until the process ends, so that a break can never kill it
// half-way through giving the display back. The handler only sets a flag;
// the display turns it into the BIOS's Ctrl+Break sequence wherever the
// program may look for a break.
#ifndef ZYK_PLATFORM_LIVE_RUN_BREAK_SIGNALS_H
#define ZYK_PLATFORM_LIVE_RUN_BREAK_SIGNALS_H

namespace host {

void InstallBreakSignals();
bool TakeBreakSignal();
// Whether a break signal has come at all: a run it has broken off is over
// for good, with nobody at a display to wait for.
bool BreakSignalCame();

// A break signal that has come is pressed as Ctrl+Break. The displays call
// it between frames, while the program waits for a key, and after each step
// of its exit sequence (the program's next TestBreak then acts on it, as on
// a PC); once the program has ended, a break changes nothing.
void PassOnBreakSignal();

}  // namespace host

#endif
