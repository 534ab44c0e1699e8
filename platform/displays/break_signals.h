// SIGINT and SIGTERM act as the break key. The handler only sets a flag;
// the display turns it into the BIOS's Ctrl+Break sequence between frames.
#ifndef ZYK_PLATFORM_DISPLAYS_BREAK_SIGNALS_H
#define ZYK_PLATFORM_DISPLAYS_BREAK_SIGNALS_H

namespace host {

void InstallBreakSignals();
void RestoreBreakSignals();
bool TakeBreakSignal();
// The flag itself, for a display that sleeps in poll() or select() and
// wants to know why it woke.
bool BreakSignalPending();

}  // namespace host

#endif
