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
constexpr uint8_t kHighestCell = 6;
constexpr uint16_t kLeft = 89;
constexpr uint16_t kTop = 10;
constexpr uint16_t kLineBytes = 320;

// What one frame stores, worked out per row and per column so that the
// 4096 dots need no arithmetic of their own: cell (i, j) lands at
// RowOffset[i] + ColumnOffset[j] in ShadeTable[RowShade[i] + ColumnShade[j]]
// [cell value], which is the cell value times (a + b + 1).
PROGRAM_STATE uint16_t RowOffset[64];
PROGRAM_STATE uint8_t RowShade[64];
PROGRAM_STATE uint16_t ColumnOffset[64];
PROGRAM_STATE uint8_t ColumnShade[64];
PROGRAM_STATE uint8_t ShadeTable[2 * kMaxShift + 2][256];

constexpr DotLattice kEmblemLattice = {EmblemBitmap, RowOffset, RowShade, ColumnOffset, ColumnShade, ShadeTable};

// The displacements of one period of sin², round(12 sin²(i pi / 255)),
// worked out by the compiler: the program itself runs no floating-point
// instruction, so a PC without a maths coprocessor runs it too.
struct WaveValues {
    uint8_t value[256];
};

// sin x for x in 0..pi by its Taylor series about 0, on the nearer half:
// g++ works out __builtin_sin at compile time, clang (emscripten's
// compiler) does not. Twelve terms leave an error far below what could move
// a rounded displacement.
constexpr double SineOf(double x) {
    const double y = x <= kPi / 2 ? x : kPi - x;
    double term = y, sum = y;
    for (int n = 1; n <= 12; ++n) {
        term *= -y * y / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr WaveValues SineSquaredWave() {
    WaveValues wave{};
    for (uint16_t i = 0; i < 256; ++i) {
        const double s = SineOf(i * kPi / 255);
        // Every value is non-negative, so adding one half rounds halves away from zero.
        wave.value[i] = uint8_t(kMaxShift * s * s + 0.5);
    }
    return wave;
}

constexpr WaveValues kSineSquaredWave = SineSquaredWave();

}  // namespace

void InitWaveTables() {
    for (uint16_t i = 0; i < 256; ++i) WaveTable[i] = kSineSquaredWave.value[i];
    for (uint8_t i = 0; i < 64; ++i) RowPhase[i] = uint8_t(5 * i);
    for (uint8_t j = 0; j < 64; ++j) ColumnPhase[j] = uint8_t(4 * j);
    for (uint8_t shade = 0; shade <= 2 * kMaxShift + 1; ++shade)
        for (uint8_t value = 0; value <= kHighestCell; ++value) ShadeTable[shade][value] = uint8_t(value * shade);
}

void DrawEmblemFrame() {
    for (uint8_t j = 0; j < 64; ++j) {
        ColumnPhase[j] = uint8_t(ColumnPhase[j] + 2);
        const uint8_t b = WaveTable[ColumnPhase[j]];
        ColumnShade[j] = b;
        ColumnOffset[j] = uint16_t(2 * b * kLineBytes + 2 * j);
    }
    for (uint8_t i = 0; i < 64; ++i) {
        RowPhase[i] = uint8_t(RowPhase[i] + 3);
        const uint8_t a = WaveTable[RowPhase[i]];
        RowShade[i] = uint8_t(a + 1);
        RowOffset[i] = uint16_t((kTop + 2 * i) * kLineBytes + kLeft + 2 * a);
    }
    StoreDotLattice(kEmblemLattice);
}
