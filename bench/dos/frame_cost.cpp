// BENCH.COM: the intro's start-up to its first frame, then its per-frame
// work (DrawEmblemFrame and StepScroller, no retrace wait) for a fixed
// number of frames, timed on the machine's own timer. STAMP.COM runs just
// before it, and leaves the time it ended at and the timer counting
// linearly. Writes BENCH.BIN, four 32-bit numbers: the frame count, the
// timer clocks (1,193,182 a second) those frames took, the clocks from
// STAMP.COM's reading to ComMain (DOS ending one program and loading this
// one, the unpacking, the clearing) and from ComMain to the first frame
// drawn (the video mode, InitScene and the first frame's work).
#include "bench/dos/timer_clock.h"
#include "core/intro.h"
#include "effects/effects.h"

namespace {

constexpr uint32_t kFrames = 64;

uint32_t result[4];

}  // namespace

extern "C" uint8_t ComMain() {
    const uint32_t entered = bench::Now();
    SetVideoMode(0x13);
    InitScene();
    DrawEmblemFrame();  // the first frame, so that the timed ones start on a drawn screen
    StepScroller();
    const uint32_t first_frame = bench::Now();
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        DrawEmblemFrame();
        StepScroller();
    }
    const uint32_t end = bench::Now();
    SetVideoMode(0x03);
    bench::CountAsTheBiosDoes();
    result[0] = kFrames;
    result[1] = end - first_frame;
    result[2] = entered - bench::Stamp();
    result[3] = first_frame - entered;
    return dos::WriteNearFile("BENCH.BIN", result, sizeof result) ? 0 : 1;
}
