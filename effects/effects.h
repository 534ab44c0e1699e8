// The scene effects: colour ramp and random numbers, emblem wobble, message
// scroller. Each keeps its tables and counters in globals between calls.
#ifndef ZYK_EFFECTS_H
#define ZYK_EFFECTS_H

#include <stdint.h>

// Colour ramp and the run's random numbers. Entries 1..RampTop of the DAC
// rise to DacTopLevel, the DAC's brightest 6-bit level, in the run's tint.
constexpr uint8_t RampTop = 150;
constexpr uint8_t DacTopLevel = 63;
void SeedRandom();
uint8_t RandomBelow(uint8_t n);
void InitColourRamp();
extern uint32_t RandomState;

// Emblem wobble.
void InitWaveTables();
void DrawEmblemFrame();
extern uint8_t WaveTable[256];
extern uint8_t RowPhase[64];
extern uint8_t ColumnPhase[64];
extern const uint8_t EmblemBitmap[64 * 64];

// Message scroller.
void ChooseMessage();
void StepScroller();
extern const uint8_t* const ScrollMessages[4];
extern uint8_t ScrollText[256];
extern uint8_t ScrollCharIndex;
extern uint8_t ScrollBit;

#endif
