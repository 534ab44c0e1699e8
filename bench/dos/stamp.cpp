// STAMP.COM: sets the timer counting linearly and leaves the time at
// 40:F0h, its last act, so that the program the batch runs next can tell
// how long DOS took to start it and it took to start itself.
#include "bench/dos/timer_clock.h"

extern "C" uint8_t ComMain() {
    bench::CountLinearly();
    const uint32_t now = bench::Now();
    dos::FarStoreWord(dos::kBiosData, bench::kStampOffset, uint16_t(now));
    dos::FarStoreWord(dos::kBiosData, bench::kStampOffset + 2, uint16_t(now >> 16));
    return 0;
}
