// BENCH.COM: the intro's per-frame work (DrawEmblemFrame and StepScroller,
// no retrace wait) for a fixed number of frames, timed on the machine's own
// timer. Writes BENCH.BIN: the frame count and the elapsed timer clocks
// (1,193,182 a second), two 32-bit numbers.
#include "core/intro.h"
#include "effects/effects.h"
#include "harness/dosbox/helpers/dos_lib.h"

namespace {

constexpr uint32_t kFrames = 64;

// Channel 0 in mode 2 counts down by one each clock, so the count read
// between two ticks is linear; the period stays 65536, so the BIOS's tick
// count goes on as before.
void CountLinearly() {
    dos::OutByte(0x43, 0x34);
    dos::OutByte(0x40, 0);
    dos::OutByte(0x40, 0);
}

void CountAsTheBiosDoes() {
    dos::OutByte(0x43, 0x36);
    dos::OutByte(0x40, 0);
    dos::OutByte(0x40, 0);
}

// Timer clocks since midnight, modulo 2^32: the BIOS tick count, and how
// far the counter has got into the current tick.
uint32_t Now() {
    for (;;) {
        const uint16_t before = dos::TimerTicks();
        dos::OutByte(0x43, 0x00);  // latch channel 0
        const uint8_t low = dos::InByte(0x40);
        const uint8_t high = dos::InByte(0x40);
        if (dos::TimerTicks() != before) continue;  // a tick came in between
        return uint32_t(before) << 16 | uint16_t(0 - (low | high << 8));
    }
}

uint32_t result[2];

}  // namespace

extern "C" uint8_t ComMain() {
    CountLinearly();
    SetVideoMode(0x13);
    InitScene();
    DrawEmblemFrame();  // the first frame, so that the timed ones start on a drawn screen
    StepScroller();
    const uint32_t start = Now();
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        DrawEmblemFrame();
        StepScroller();
    }
    const uint32_t end = Now();
    SetVideoMode(0x03);
    CountAsTheBiosDoes();
    result[0] = kFrames;
    result[1] = end - start;
    return dos::WriteNearFile("BENCH.BIN", result, sizeof result) ? 0 : 1;
}
