// The seven-tint palette ramp and the run's single random-number generator.
#include "effects/effects.h"
#include "platform/pc.h"

PROGRAM_STATE uint32_t RandomState;

// Centiseconds since midnight: a different seed for every start within a day.
void SeedRandom() {
    ClockTime now = ReadClock();
    RandomState = ((uint32_t(now.hour) * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
}

// A 32-bit linear congruential step; the draw takes the high bits, which are
// the well-mixed ones, and rejects the biased tail so every value is equally
// likely for any n.
uint8_t RandomBelow(uint8_t n) {
    const uint16_t limit = uint16_t(0x10000 - (0x10000 % n));
    uint16_t bits;
    do {
        RandomState = RandomState * 1103515245u + 12345u;
        bits = uint16_t(RandomState >> 16);
    } while (bits >= limit && limit != 0);
    return uint8_t(bits % n);
}

void InitColourRamp() {
    SeedRandom();
    uint8_t red, green, blue;
    do {
        red = RandomBelow(2);
        green = RandomBelow(2);
        blue = RandomBelow(2);
    } while ((red | green | blue) == 0);
    for (uint16_t i = 1; i <= RampTop; ++i) {
        uint8_t level = uint8_t(i * DacTopLevel / RampTop);
        SetDacEntry(uint8_t(i), uint8_t(red * level), uint8_t(green * level), uint8_t(blue * level));
    }
}
