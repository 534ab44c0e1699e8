// The dotted message scroller along the bottom of the screen. The frame
// buffer is its only picture store: each frame shifts what is there.
#include "effects/chosen_message.h"
#include "effects/effects.h"
#include "platform/pc.h"

PROGRAM_STATE uint8_t ScrollText[256];
PROGRAM_STATE uint8_t ScrollCharIndex;
PROGRAM_STATE uint8_t ScrollBit;

namespace {

constexpr uint16_t kFirstLine = 183;
constexpr uint16_t kLineBytes = 320;
constexpr uint16_t kShiftBytes = 318;
constexpr uint16_t kFeedColumn = 319;

// Glyph row r in ((r + 2) * RampTop) div 9: dim at the top, full ramp at the bottom.
constexpr uint8_t RowColour(uint8_t r) { return uint8_t((r + 2) * RampTop / 9); }

void AdvanceFeed() {
    if (++ScrollBit > 7) {
        ScrollBit = 0;
        if (++ScrollCharIndex > ScrollText[0]) ScrollCharIndex = 1;
    }
}

void ShiftLines() {
    for (uint8_t r = 0; r < 8; ++r) {
        uint16_t line = uint16_t((kFirstLine + 2 * r) * kLineBytes);
        MoveFramebuffer(line, uint16_t(line + 2), kShiftBytes);
    }
}

void PlotColumn() {
    uint8_t c = ScrollText[ScrollCharIndex];
    for (uint8_t r = 0; r < 8; ++r) {
        // The font has glyphs for 0..127 only; anything above shows as a gap.
        uint8_t g = c < 128 ? ReadRomFont(uint16_t(c * 8 + r)) : 0;
        uint8_t b = (g >> (7 - ScrollBit)) & 1;
        StoreFramebuffer(uint16_t((kFirstLine + 2 * r) * kLineBytes + kFeedColumn), uint8_t(b * RowColour(r)));
    }
}

}  // namespace

void ChooseMessage() {
    const uint8_t* message = ScrollMessages[RandomBelow(4)];
    for (uint16_t k = 0; k <= message[0]; ++k) ScrollText[k] = message[k];
    ScrollCharIndex = 1;
}

void StepScroller() {
    AdvanceFeed();
    ShiftLines();
    PlotColumn();
}

const uint8_t* ChosenMessage(uint8_t* number) {
    if (ScrollText[0] == 0) return nullptr;
    for (uint8_t k = 0; k < 4; ++k) {
        const uint8_t* message = ScrollMessages[k];
        bool same = true;
        for (uint16_t i = 0; i <= message[0] && same; ++i) same = ScrollText[i] == message[i];
        if (!same) continue;
        *number = uint8_t(k + 1);
        return message;
    }
    return nullptr;
}
