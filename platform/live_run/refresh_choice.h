// Which refresh a live run gives the emulated VGA: its own exact 70.086 Hz,
// the display's (one frame per k of its refreshes, so that every picture
// shown is one frame after the last), or a rate asked for.
#ifndef ZYK_PLATFORM_LIVE_RUN_REFRESH_CHOICE_H
#define ZYK_PLATFORM_LIVE_RUN_REFRESH_CHOICE_H

#include "platform/emulated/refresh_rate.h"

namespace host {

struct RefreshChoice {
    enum Kind { kDefault, kVga, kDisplay, kFixed } kind = kDefault;
    RefreshRate rate;  // for kFixed
};

// A rate asked for lies in 50..250 Hz (platform/command_line/option_values.h
// reads it).
constexpr double kLowestChosenHz = 50;
constexpr double kHighestChosenHz = 250;

// A refresh a display reports that can be believed: 0 or an absurd rate
// means the display does not know its own.
bool BelievableDisplayRate(RefreshRate display);

// The whole number k of display refreshes a frame that brings the display's
// rate / k nearest the VGA's 70.086 Hz: 1 for 60 and 75 Hz, 2 for 120 and
// 144 Hz, 3 for 240 Hz.
int RefreshesPerFrame(RefreshRate display);

// What a run paces at.
struct Pace {
    RefreshRate rate = kVgaRefresh;
    int refreshes_per_frame = 0;   // 0: by the clock alone; k: in step with the display
    bool display_unknown = false;  // the choice was the display's, but its rate is not known
};

// The pace for a choice on a display refreshing at `display` (0/1 when
// unknown): by default the display's where that is within 3% of 70.086 Hz,
// else the VGA's.
Pace ChoosePace(RefreshChoice choice, RefreshRate display);

// Says on stderr that the display's rate is unknown and the VGA's is kept.
void SayDisplayRateUnknown();

}  // namespace host

#endif
