// The wobbling ZYK emblem: a 64x64 lattice of dots whose rows shift sideways
// and whose columns shift up and down by a travelling sine-squared wave.
#include "effects/effects.h"
#include "platform/pc.h"

PROGRAM_STATE uint8_t WaveTable[256];
PROGRAM_STATE uint8_t RowPhase[64];
PROGRAM_STATE uint8_t ColumnPhase[64];

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint8_t kMaxShift = 12;
constexpr uint16_t kLeft = 89;
constexpr uint16_t kTop = 10;
constexpr uint16_t kLineBytes = 320;

}  // namespace

void InitWaveTables() {
    for (uint16_t i = 0; i < 256; ++i) {
        double s = Sine(i * kPi / 255);
        // Every value is non-negative, so adding one half rounds halves away from zero.
        WaveTable[i] = uint8_t(kMaxShift * s * s + 0.5);
    }
    for (uint8_t i = 0; i < 64; ++i) RowPhase[i] = uint8_t(5 * i);
    for (uint8_t j = 0; j < 64; ++j) ColumnPhase[j] = uint8_t(4 * j);
}

void DrawEmblemFrame() {
    for (uint8_t j = 0; j < 64; ++j) ColumnPhase[j] = uint8_t(ColumnPhase[j] + 2);
    for (uint8_t i = 0; i < 64; ++i) RowPhase[i] = uint8_t(RowPhase[i] + 3);
    const uint8_t* cell = EmblemBitmap;
    for (uint8_t i = 0; i < 64; ++i) {
        uint8_t a = WaveTable[RowPhase[i]];
        for (uint8_t j = 0; j < 64; ++j) {
            uint8_t b = WaveTable[ColumnPhase[j]];
            uint16_t x = kLeft + 2 * (j + a);
            uint16_t y = kTop + 2 * (i + b);
            StoreFramebuffer(uint16_t(y * kLineBytes + x), uint8_t(*cell++ * (a + b + 1)));
        }
    }
}
