// The machine's own timer read to the clock (1,193,182 a second), for
// BENCH.COM and STAMP.COM: channel 0 counting linearly, the BIOS's tick
// count above its count.
#ifndef ZYK_BENCH_DOS_TIMER_CLOCK_H
#define ZYK_BENCH_DOS_TIMER_CLOCK_H

#include "harness/dosbox/helpers/dos_lib.h"

namespace bench {

// Where STAMP.COM leaves its reading for the program after it: the BIOS's
// intra-application area, which DOS and DOSBox leave alone.
constexpr uint16_t kStampOffset = 0xF0;

// Channel 0 in mode 2 counts down by one each clock, so the count read
// between two ticks is linear; the period stays 65536, so the BIOS's tick
// count goes on as before.
inline void CountLinearly() {
    dos::OutByte(0x43, 0x34);
    dos::OutByte(0x40, 0);
    dos::OutByte(0x40, 0);
}

inline void CountAsTheBiosDoes() {
    dos::OutByte(0x43, 0x36);
    dos::OutByte(0x40, 0);
    dos::OutByte(0x40, 0);
}

// Timer clocks since midnight, modulo 2^32: the BIOS tick count, and how
// far the counter has got into the current tick.
inline uint32_t Now() {
    for (;;) {
        const uint16_t before = dos::TimerTicks();
        dos::OutByte(0x43, 0x00);  // latch channel 0
        const uint8_t low = dos::InByte(0x40);
        const uint8_t high = dos::InByte(0x40);
        if (dos::TimerTicks() != before) continue;  // a tick came in between
        return uint32_t(before) << 16 | uint16_t(0 - (low | high << 8));
    }
}

inline uint32_t Stamp() {
    return dos::FarLoadWord(dos::kBiosData, kStampOffset) | uint32_t(dos::FarLoadWord(dos::kBiosData, kStampOffset + 2))
                                                                << 16;
}

}  // namespace bench

#endif
