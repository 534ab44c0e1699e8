// The emulated PC that runs the intro on the host: just the parts of a VGA PC
// with DOS that the program relies on, each modelled on what the program and
// a person watching it can observe. The displays (window, terminal, capture)
// and the tests drive it and look into it through this header.
#ifndef ZYK_PLATFORM_EMULATED_EMULATED_PC_H
#define ZYK_PLATFORM_EMULATED_EMULATED_PC_H

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/emulated/refresh_rate.h"
#include "platform/pc.h"

namespace host {

constexpr int kPlaneBytes = 65536;  // the A000h window; mode 13h shows the first 64,000
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kKeyQueueSize = 15;  // the BIOS buffer holds 15 keystrokes

// Where the vectors point when the machine starts: a BIOS IRET, and the
// program's own break handler.
constexpr FarAddress kBiosIret = {0xFF53, 0xF000};
constexpr FarAddress kProgramBreakHandler = {0x0140, 0x0F00};

struct Keystroke {
    uint8_t character;
    uint8_t scan;
};

// What the machine tells its observers, as it happens.
enum class Event {
    kRetrace,        // a vertical retrace has begun (WaitForRetrace is returning)
    kKeystrokeRead,  // ReadKeystroke has removed a keystroke
    kModeSet,        // SetVideoMode has finished
    kConsoleLine,    // WriteConsoleLine has finished
};

struct Machine {
    uint8_t mode = 3;
    uint8_t plane[kPlaneBytes] = {};                  // A000:0000
    uint8_t text[kTextColumns * kTextRows * 2] = {};  // B800:0000, character then attribute
    uint8_t cursor_row = 0, cursor_column = 0;        // the BIOS's record for page 0
    uint16_t hardware_cursor = 0;                     // CRTC cursor location, row * 80 + column
    uint8_t dac[256][3] = {};
    uint8_t dac_write_index = 0, dac_read_index = 0;
    uint8_t dac_write_step = 0, dac_read_step = 0;
    uint64_t retraces = 0;  // vertical retraces since power-on
    // The VGA's vertical refresh: what paces the retraces. Change it through
    // SetRefresh, which keeps the clock's time.
    RefreshRate refresh = kVgaRefresh;
    Keystroke queue[kKeyQueueSize] = {};
    int queue_head = 0, queue_count = 0;
    uint32_t clock_start = 0;  // centiseconds since midnight at power-on
    // The clock's time at the last change of refresh: centiseconds after
    // clock_start, and the retrace it came at.
    uint64_t clock_base_centiseconds = 0, clock_base_retraces = 0;
    FarAddress vectors[256] = {};
    bool ended = false;
    uint8_t exit_code = 0;
    const uint8_t* font = nullptr;  // 128 glyphs of 8 bytes
    uint64_t framebuffer_stores = 0;
    std::string graphics_echo;  // characters the BIOS drew since a graphics mode set

    std::function<void(Event)> on_event;
    std::function<void(uint16_t offset, uint8_t value)> on_store;
    // Called while ReadKeystroke waits on an empty queue; it should bring a
    // keystroke (a display pumps its input here). Without one the wait is a
    // fault of the caller and the run is abandoned.
    std::function<void()> on_wait_for_key;
};

// The system ROM's 8x8 font (characters 0..127), which the program reads
// and the BIOS draws graphics-mode characters with.
extern const uint8_t HostRomFont[128 * 8];
// The VGA's 8x16 text font, all 256 characters of code page 437.
extern const uint8_t TextFont[256 * 16];

Machine& Pc();

// A fresh machine: text mode 3, blank screen, empty keyboard queue, vectors at
// the BIOS, the clock at the given time of day.
void PowerOn(ClockTime time_of_day = {0, 0, 0, 0});

// The VGA's vertical refresh from the next retrace on (PowerOn gives
// kVgaRefresh). The frames stay the same; only their times change, and the
// clock goes on from the time it has.
void SetRefresh(RefreshRate rate);

// Runs the program from a zeroed program state until it ends; returns its
// exit code.
uint8_t RunProgram();

// The keyboard: a keystroke as the BIOS queues it (false when the queue is
// full and the key is dropped), and the BIOS's Ctrl+Break sequence.
bool PushKeystroke(uint8_t character, uint8_t scan);
void PressCtrlBreak();

// The VGA ports the program uses: DAC write index 3C8h, read index 3C7h,
// data 3C9h, input status 3DAh.
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

// The default palettes a mode set loads: all 256 entries for mode 13h, the
// first 64 for the text modes.
void LoadGraphicsPalette(uint8_t dac[256][3]);
void LoadTextPalette(uint8_t dac[256][3]);
// The DAC entry that text colour c (0..15) shows through in mode 3.
uint8_t TextColourEntry(uint8_t colour);

// Helpers for observers.
// Modes 0 to 3 and 7 show the text screen; the others the graphics plane.
inline bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }
uint8_t PixelAt(int x, int y);
uint8_t TextCharacterAt(int row, int column);
uint8_t TextAttributeAt(int row, int column);
// 6-bit DAC component to 8 bits, filling the low bits from the high ones.
inline uint8_t DacTo8Bit(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

}  // namespace host

#endif
