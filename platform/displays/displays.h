// The ways zyk shows the emulated PC to a person.
#ifndef ZYK_PLATFORM_DISPLAYS_DISPLAYS_H
#define ZYK_PLATFORM_DISPLAYS_DISPLAYS_H

#include <stdint.h>

#include <string>

#include "platform/live_run/refresh_choice.h"

namespace host {

// Each runs the intro once, start to end, at the refresh chosen, and gives
// its exit code. When the display cannot be opened they return false with a
// one-line reason, having changed nothing. The terminal has no refresh of
// its own: there the display's is the VGA's.
bool RunInWindow(RefreshChoice refresh, uint8_t* exit_code, std::string* reason);
bool RunInTerminal(RefreshChoice refresh, uint8_t* exit_code, std::string* reason);

// The screensaver's way: the intro in an X window that another program made
// (window_id), or in the screen's root window (0), reading no key and no
// mouse, a new run every few minutes, at the refresh chosen (kept by the
// clock: there is no vertical blank to wait on), until SIGTERM or SIGINT ends the
// process at once with exit code 0. Returns true (exit code 0) when the
// window is destroyed; false with a one-line reason when there is no such
// window or no display.
bool RunAsScreensaver(RefreshChoice refresh, unsigned long window_id, std::string* reason);

}  // namespace host

#endif
