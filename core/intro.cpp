#include "core/intro.h"

#include "effects/effects.h"

PROGRAM_STATE uint8_t ConsoleAttribute;
PROGRAM_STATE volatile uint8_t BreakRequested;
PROGRAM_STATE FarAddress SavedBreakVector;

const uint8_t ExitLine[12] = {11, 'm', 'a', 'd', 'e', ' ', 'b', 'y', ' ', 'Z', 'Y', 'K'};

namespace {

constexpr uint8_t kBreakVector = 0x1B;
constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGraphicsMode = 0x13;

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

void RestoreVectors() { SetVector(kBreakVector, SavedBreakVector); }

// The video BIOS way of writing one character: at the cursor, then one
// column right. In mode 13h this draws the glyph into the graphics plane.
void EchoCharacter(uint8_t character) {
    const uint16_t cursor = ReadCursor();
    WriteCharacter(character, ConsoleAttribute);
    SetCursor(uint8_t(cursor >> 8), uint8_t(uint8_t(cursor) + 1));
}

void EchoLineEnd() {
    const uint16_t cursor = ReadCursor();
    SetCursor(uint8_t((cursor >> 8) + 1), 0);
}

void DiscardKeystrokes() {
    while (KeyWaiting()) ReadKeystroke();
}

void RunFrames() {
    do {
        DrawEmblemFrame();
        StepScroller();
        WaitForRetrace();
    } while (!KeyWaiting());
}

}  // namespace

void InitConsole() {
    if (!IsTextMode(ReadVideoMode())) SetVideoMode(kTextMode);
    ConsoleAttribute = ReadAttributeAtCursor() & 0x7F;
    BreakRequested = 0;
    SavedBreakVector = ReadVector(kBreakVector);
    SetVector(kBreakVector, BreakKeyHandler());
}

void InitScene() {
    InitWaveTables();
    InitColourRamp();
    ChooseMessage();
}

void TestBreak() {
    if (!BreakRequested) return;
    BreakRequested = 0;
    DiscardKeystrokes();
    EchoCharacter('^');
    EchoCharacter('C');
    EchoLineEnd();
    RestoreVectors();
    EndProcess(255);
}

void RunIntro() {
    InitConsole();
    SetVideoMode(kGraphicsMode);
    InitScene();
    RunFrames();
    ReadKeystroke();
    TestBreak();
    SetVideoMode(kTextMode);
    WriteConsoleLine(ExitLine);
    // Twice on purpose: once for the exit line's console output, and once
    // more right before the vectors go back, the last moment a break can
    // still be acted on.
    TestBreak();
    TestBreak();
    RestoreVectors();
    EndProcess(0);
}
