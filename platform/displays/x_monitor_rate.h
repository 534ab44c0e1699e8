// The refresh of the X monitor that shows a window, exactly, as RandR has
// its mode, and word from the X server when the monitors' modes change.
// For the window and the screensaver alike.
#ifndef ZYK_PLATFORM_DISPLAYS_X_MONITOR_RATE_H
#define ZYK_PLATFORM_DISPLAYS_X_MONITOR_RATE_H

#include "platform/emulated/refresh_rate.h"

struct _XDisplay;  // Xlib's Display
union _XEvent;     // Xlib's XEvent

namespace host {

// The mode's rate of the monitor under the middle of `window`; {0, 1} when
// the server has no RandR or no monitor shows that point.
RefreshRate XMonitorRate(_XDisplay* display, unsigned long window);

// Asks the server for RandR's events on a mode or monitor change, on this
// connection; false where it has no RandR.
bool WatchXMonitors(_XDisplay* display);

// Whether an event of `display` says that a monitor's mode may have
// changed; if so, Xlib takes up the change.
bool TakeXMonitorChange(_XDisplay* display, _XEvent* event);

}  // namespace host

#endif
