// Finding, on the emulated PC, the run that left the same picture as a run
// of ZYK.COM in DOSBox that Ctrl+Break ended: the same tint, the same
// message, the same number of frames.
#ifndef ZYK_HARNESS_DOSBOX_HOST_MATCH_H
#define ZYK_HARNESS_DOSBOX_HOST_MATCH_H

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/pc.h"
#include "harness/dosbox/dosbox_run.h"

namespace dosbox {

// Runs the intro on the emulated PC from `clock`, with `font` in place of
// the emulated ROM font when given; at every retrace `press_break(frame)`
// says whether Ctrl+Break is pressed there.
uint8_t HostRun(ClockTime clock, const Bytes* font, std::function<bool(uint64_t)> press_break);

// A clock value that makes the emulated PC choose the tint of DAC entry RampTop
// in `dac` together with message `message`, for each message; false where
// none exists.
struct TintClocks {
    ClockTime clock[4] = {};
    bool found[4] = {};
};
TintClocks ClocksForTint(const Bytes& dac);

struct HostMatch {
    int message = -1;    // -1: no message and frame give DOSBox's plane
    int matches = 0;     // how many messages fit (exactly one should)
    uint64_t frame = 0;  // frames drawn before the break
    ClockTime clock = {};
};

// Tries each message and every frame up to `most_frames`: the plane below
// the echo's character row must equal DOSBox's. The emulated PC is left as
// the matching run ended it (after its own Ctrl+Break at that frame).
HostMatch MatchOnEmulatedPc(const Dump& dump, uint64_t most_frames);

ClockTime FromCentiseconds(uint32_t time);

}  // namespace dosbox

#endif
