// platform/pc.h on the real PC: video BIOS, keyboard BIOS, DOS, the VGA's
// ports and memory. Compiled with g++ -m16 into a .COM (see
// cmake/DosCom.cmake), so all code runs in real mode with CS = DS = ES = SS.
//
// gcc assumes that DS, ES and SS stay equal and that the direction flag is
// clear; far memory is reached through FS only, and any code here that
// loads DS or ES puts it back before the compiler sees it again.
#include <stddef.h>

#include "platform/dos/dot_lattice_layout.h"
#include "platform/dos/real_mode.h"

using namespace real_mode;

namespace {

constexpr uint16_t kGraphicsSegment = 0xA000;
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint16_t kRomFontSegment = 0xF000;
constexpr uint16_t kRomFontOffset = 0xFA6E;
constexpr uint8_t kTextColumns = 80;
constexpr uint8_t kTextRows = 25;
constexpr uint8_t kLightGrey = 0x07;

// Carriage return and line feed on the text screen, scrolling at the bottom
// as the BIOS teletype does (the new line blank in light grey).
void NewLine(uint8_t& row, uint8_t& column) {
    column = 0;
    if (row + 1 < kTextRows) {
        ++row;
        return;
    }
    // 06h: scroll up one line, blank attribute in BH, the whole screen.
    VideoBios(0x0601, kLightGrey << 8, 0x0000, ((kTextRows - 1) << 8) | (kTextColumns - 1));
}

}  // namespace

// ---- Video BIOS -------------------------------------------------------------

void SetVideoMode(uint8_t mode) { VideoBios(mode); }

uint8_t ReadVideoMode() { return uint8_t(VideoBios(0x0F00)); }

uint8_t ReadAttributeAtCursor() { return uint8_t(VideoBios(0x0800) >> 8); }

uint16_t ReadCursor() { return uint16_t(VideoBios(0x0300) >> 16); }

void SetCursor(uint8_t row, uint8_t column) { VideoBios(0x0200, 0, 0, uint16_t(row << 8 | column)); }

void WriteCharacter(uint8_t character, uint8_t attribute) { VideoBios(0x0900 | character, attribute, 1); }

// ---- VGA registers ----------------------------------------------------------

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    OutByte(0x3C8, index);
    OutByte(0x3C9, red);
    OutByte(0x3C9, green);
    OutByte(0x3C9, blue);
}

void WaitForRetrace() {
    while (InByte(0x3DA) & 0x08) {}
    while (!(InByte(0x3DA) & 0x08)) {}
}

// ---- Frame buffer and ROM font ---------------------------------------------

void StoreFramebuffer(uint16_t offset, uint8_t value) { FarStoreByte(kGraphicsSegment, offset, value); }

void MoveFramebuffer(uint16_t to, uint16_t from, uint16_t count) {
    // rep movs, direction flag clear: upwards. Moving four bytes a step
    // gives the same bytes as moving one after the other, in a quarter of
    // the steps, unless the source lies less than four bytes below the
    // destination: only then would a step read a byte it has itself to
    // write first.
    const bool in_fours = from >= to || to - from >= 4;
    uint32_t destination = to, source = from, fours = in_fours ? count / 4 : 0;
    const uint32_t ones = count - 4 * fours;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w4, %%ds\n\t"
        "movw %w4, %%es\n\t"
        "rep movsl\n\t"
        "movl %3, %%ecx\n\t"
        "rep movsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+D"(destination), "+S"(source), "+c"(fours)
        : "r"(ones), "r"(kGraphicsSegment)
        : "memory");
}

uint8_t ReadRomFont(uint16_t offset) { return FarLoadByte(kRomFontSegment, uint16_t(kRomFontOffset + offset)); }

// ---- Keyboard BIOS ------------------------------------------------------------

bool KeyWaiting() { return KeystrokeQueued(); }

uint16_t ReadKeystroke() { return TakeKeystroke(); }

// ---- Console ------------------------------------------------------------------

void WriteConsoleLine(const uint8_t* text) {
    const uint16_t cursor = ReadCursor();
    uint8_t row = uint8_t(cursor >> 8), column = uint8_t(cursor);
    for (uint16_t k = 1; k <= text[0]; ++k) {
        if (row < kTextRows && column < kTextColumns) {
            const uint16_t cell = uint16_t((row * kTextColumns + column) * 2);
            FarStoreByte(kTextSegment, cell, text[k]);
            FarStoreByte(kTextSegment, uint16_t(cell + 1), ConsoleAttribute);
        }
        if (++column >= kTextColumns) NewLine(row, column);
    }
    NewLine(row, column);
    // Through the BIOS, so that its record and the hardware cursor both move.
    SetCursor(row, column);
}

// ---- DOS ------------------------------------------------------------------------

ClockTime ReadClock() { return TimeOfDay(); }

FarAddress ReadVector(uint8_t number) { return GetVector(number); }

void SetVector(uint8_t number, FarAddress handler) { PutVector(number, handler); }

void EndProcess(uint8_t code) { ExitProcess(code); }

// ---- The break key ----------------------------------------------------------------

extern "C" void OnBreakKey();  // start.S

FarAddress BreakKeyHandler() { return FarAddress{uint16_t(uintptr_t(&OnBreakKey)), CodeSegment()}; }

// ---- The dot lattice ---------------------------------------------------------------

// StoreDotLattice is dot_lattice.S; these are the offsets it reads the
// fields at.
static_assert(offsetof(DotLattice, cells) == DOT_LATTICE_CELLS);
static_assert(offsetof(DotLattice, row_offset) == DOT_LATTICE_ROW_OFFSET);
static_assert(offsetof(DotLattice, row_shade) == DOT_LATTICE_ROW_SHADE);
static_assert(offsetof(DotLattice, column_offset) == DOT_LATTICE_COLUMN_OFFSET);
static_assert(offsetof(DotLattice, column_shade) == DOT_LATTICE_COLUMN_SHADE);
static_assert(offsetof(DotLattice, shades) == DOT_LATTICE_SHADES);
