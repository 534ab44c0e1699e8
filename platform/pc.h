// The PC as the intro sees it: every machine operation that core/ and
// effects/ may use, and nothing else, and the program the machine starts.
// platform/dos/ implements it on the real machine (BIOS, DOS, VGA ports),
// platform/emulated/ on the emulated PC; neither sees more of the intro.
//
// This header must stay freestanding: it is compiled for a 16-bit real-mode
// .COM as well as for the host.
#ifndef ZYK_PLATFORM_PC_H
#define ZYK_PLATFORM_PC_H

#include <stdint.h>

// Every global variable of the program carries this mark. The DOS start-up
// code clears the section before the program runs (DOS does not zero memory
// past the image); the emulated PC clears it before every run, so that one
// host process can run the intro many times from the same zeroed state.
#define PROGRAM_STATE __attribute__((section("zykstate")))

// A real-mode far address, as an interrupt vector holds it.
struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};

// The time of day as DOS reports it.
struct ClockTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
};

// ---- Video BIOS (INT 10h), always display page 0 ---------------------------
void SetVideoMode(uint8_t mode);                            // 00h: clears, homes the cursor, default palette
uint8_t ReadVideoMode();                                    // 0Fh
uint8_t ReadAttributeAtCursor();                            // 08h: the attribute half
uint16_t ReadCursor();                                      // 03h: row in the high byte, column in the low
void SetCursor(uint8_t row, uint8_t column);                // 02h
void WriteCharacter(uint8_t character, uint8_t attribute);  // 09h, count 1, cursor unmoved

// ---- VGA registers ---------------------------------------------------------
void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);  // 3C8h, 3C9h
void WaitForRetrace();  // 3DAh bit 3: returns at the start of the next retrace

// ---- Mode-13h frame buffer (A000:0000) and the ROM font (F000:FA6E) ---------
void StoreFramebuffer(uint16_t offset, uint8_t value);
// Copies count bytes from `from` to `to` upwards, one byte at a time, so an
// overlapping move with `from` above `to` reads every byte before it is
// overwritten.
void MoveFramebuffer(uint16_t to, uint16_t from, uint16_t count);
uint8_t ReadRomFont(uint16_t offset);  // offset from F000:FA6E

// A whole 64x64 lattice of dots in one call, because a call per dot is more
// than a 386 can afford 70 times a second. For each row r from the top, and
// within it each column c from the left, one single-byte store:
//   Framebuffer[row_offset[r] + column_offset[c]] =
//       shades[row_shade[r] + column_shade[c]][cells[64 * r + c]]
// Later stores to the same byte replace earlier ones.
struct DotLattice {
    const uint8_t* cells;
    const uint16_t* row_offset;
    const uint8_t* row_shade;
    const uint16_t* column_offset;
    const uint8_t* column_shade;
    const uint8_t (*shades)[256];
};
// C linkage: on DOS it is written in assembly (platform/dos/dot_lattice.S).
extern "C" void StoreDotLattice(const DotLattice& lattice);

// ---- Keyboard BIOS (INT 16h) -----------------------------------------------
bool KeyWaiting();         // 01h: never waits, the key stays queued
uint16_t ReadKeystroke();  // 00h: scan code high, character low

// ---- Console ---------------------------------------------------------------
// Writes a length-prefixed text at the cursor in ConsoleAttribute straight
// into the text screen, then a carriage return and a line feed.
void WriteConsoleLine(const uint8_t* text);
extern uint8_t ConsoleAttribute;

// ---- DOS (INT 21h) ----------------------------------------------------------
ClockTime ReadClock();                               // 2Ch
FarAddress ReadVector(uint8_t number);               // 35h
void SetVector(uint8_t number, FarAddress handler);  // 25h
[[noreturn]] void EndProcess(uint8_t code);          // 4Ch

// ---- The program -----------------------------------------------------------
// The whole run, from the zeroed start to EndProcess; never returns. core/
// defines it, and the machine starts it: ZYK.COM's entry, or the emulated
// PC's RunProgram.
[[noreturn]] void RunIntro();

// ---- The break key ----------------------------------------------------------
// OnBreakKey is the INT 1Bh handler: it sets BreakRequested and returns from
// the interrupt, nothing else. It is machine code of the platform's own (on
// DOS it must reach the flag through CS); BreakKeyHandler gives its address
// for the vector.
extern volatile uint8_t BreakRequested;
FarAddress BreakKeyHandler();

#endif
