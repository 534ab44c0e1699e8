// The platform operations on the emulated PC. Each does what the program
// relies on of the real BIOS, DOS or VGA register, on the Machine's state.
#include "platform/emulated/emulated_pc.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The program's globals, gathered by the linker.
extern "C" uint8_t __start_zykstate[];
// One past the last byte of the section. The linker defines both symbols for a section whose name
// is a C identifier, and only globals placed in that section are zeroed by RunProgram.
extern "C" uint8_t __stop_zykstate[];

namespace host {
namespace {

Machine machine;
// Valid only while RunProgram's frame is live, which process_running records; EndProcess checks
// the flag before it jumps.
std::jmp_buf process_end;
bool process_running = false;

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kLightGrey = 0x07;

void Tell(Event event) {
    if (machine.on_event) machine.on_event(event);
}

void ClearTextScreen() {
    for (int cell = 0; cell < kTextColumns * kTextRows; ++cell) {
        machine.text[2 * cell] = kBlank;
        machine.text[2 * cell + 1] = kLightGrey;
    }
}

void PlaceCursor(uint8_t row, uint8_t column) {
    machine.cursor_row = row;
    machine.cursor_column = column;
    machine.hardware_cursor = uint16_t(row * kTextColumns + column);
}

void ScrollTextUp() {
    // Source and destination overlap, so this must be memmove. It shifts 24 rows of 160 bytes, and
    // the loop then blanks the row left at the bottom.
    std::memmove(machine.text, machine.text + 2 * kTextColumns, 2 * kTextColumns * (kTextRows - 1));
    uint8_t* last = machine.text + 2 * kTextColumns * (kTextRows - 1);
    for (int column = 0; column < kTextColumns; ++column) {
        last[2 * column] = kBlank;
        last[2 * column + 1] = kLightGrey;
    }
}

// Carriage return and line feed, scrolling at the bottom as the BIOS does.
void NewLine() {
    if (machine.cursor_row + 1 < kTextRows) {
        PlaceCursor(uint8_t(machine.cursor_row + 1), 0);
    } else {
        ScrollTextUp();
        PlaceCursor(machine.cursor_row, 0);
    }
}

// The video BIOS draws a character in mode 13h as its 8x8 glyph, set bits in
// the colour given and clear bits in black.
void DrawGlyph(uint8_t character, uint8_t colour) {
    const int left = machine.cursor_column * 8, top = machine.cursor_row * 8;
    // Mode 13h has room for 40 by 25 glyphs: column 39 ends exactly at pixel 320, while column 40
    // and beyond draw nothing.
    if (left + 8 > kScreenWidth || top + 8 > kScreenHeight) return;
    for (int r = 0; r < 8; ++r) {
        // The font holds 128 glyphs, so a higher character gets empty rows and blacks out its
        // cell.
        uint8_t bits = character < 128 ? machine.font[character * 8 + r] : 0;
        for (int c = 0; c < 8; ++c)
            machine.plane[(top + r) * kScreenWidth + left + c] = (bits >> (7 - c)) & 1 ? colour : 0;
    }
}

// The emulated time since power-on: the retraces so far, each one refresh
// period long at the rate it came at.
uint64_t CentisecondsSinceStart() {
    const RefreshRate rate = machine.refresh;
    // Multiplying before dividing keeps the fraction until the end: 70 retraces at 125875/1796 are
    // 12572000 / 125875, or 99 centiseconds.
    return machine.clock_base_centiseconds +
           (machine.retraces - machine.clock_base_retraces) * 100 * rate.denominator / rate.numerator;
}

}  // namespace

Machine& Pc() { return machine; }

void PowerOn(ClockTime time_of_day) {
    machine.on_event = nullptr;
    machine.on_store = nullptr;
    machine.on_wait_for_key = nullptr;
    machine = Machine{};
    machine.font = HostRomFont;
    machine.mode = 3;
    ClearTextScreen();
    LoadTextPalette(machine.dac);
    for (FarAddress& vector : machine.vectors) vector = kBiosIret;
    // In centiseconds: 01:02:03.04 becomes ((1 * 60 + 2) * 60 + 3) * 100 + 4 = 372304.
    machine.clock_start = ((uint32_t(time_of_day.hour) * 60 + time_of_day.minute) * 60 + time_of_day.second) * 100 +
                          time_of_day.hundredths;
}

void SetRefresh(RefreshRate rate) {
    // A zero numerator would later be a divisor in the clock. Equality compares values, so going
    // from 60/1 to 120/2 changes nothing.
    if (rate.numerator == 0 || rate.denominator == 0 || rate == machine.refresh) return;
    // The elapsed time must be taken first, while the old rate and the old base are both in place;
    // otherwise past retraces would be counted at the new rate and the clock would jump.
    machine.clock_base_centiseconds = CentisecondsSinceStart();
    machine.clock_base_retraces = machine.retraces;
    machine.refresh = rate;
}

uint8_t RunProgram() {
    // The program starts with every global at zero, as DOS's loader and our
    // start-up code give it on the real machine.
    std::memset(__start_zykstate, 0, size_t(__stop_zykstate - __start_zykstate));
    machine.ended = false;
    // Over, too, when an exception from a hook leaves the run: an EndProcess
    // after it must not jump into this frame.
    struct Running {
        Running() { process_running = true; }
        ~Running() { process_running = false; }
    } running;
    if (setjmp(process_end) == 0) RunIntro();
    return machine.exit_code;
}

bool PushKeystroke(uint8_t character, uint8_t scan) {
    if (machine.queue_count == kKeyQueueSize) return false;
    // The queue is a ring: with the head at 13 and 4 keys waiting, the next goes to slot 17 % 15 =
    // 2.
    machine.queue[(machine.queue_head + machine.queue_count) % kKeyQueueSize] = {character, scan};
    ++machine.queue_count;
    return true;
}

void PressCtrlBreak() {
    // Emptying the queue first also guarantees room for the zero keystroke pushed at the end,
    // which lets a waiting ReadKeystroke return.
    machine.queue_count = 0;
    const FarAddress handler = machine.vectors[0x1B];
    // Vectors are only addresses here, with no code behind them to call, so the program's handler
    // is recognised by its address and its effect applied directly.
    if (handler.segment == kProgramBreakHandler.segment && handler.offset == kProgramBreakHandler.offset)
        BreakRequested = 1;  // what OnBreakKey does when the BIOS calls INT 1Bh
    PushKeystroke(0, 0);
}

void OutPort(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C7:
        machine.dac_read_index = value;
        machine.dac_read_step = 0;
        break;
    case 0x3C8:
        machine.dac_write_index = value;
        machine.dac_write_step = 0;
        break;
    case 0x3C9:
        machine.dac[machine.dac_write_index][machine.dac_write_step] = value & 0x3F;
        if (++machine.dac_write_step == 3) {
            machine.dac_write_step = 0;
            // The index is 8 bits wide and wraps from 255 to 0, so a long run of writes stays
            // inside the palette.
            ++machine.dac_write_index;
        }
        break;
    default: break;
    }
}

uint8_t InPort(uint16_t port) {
    if (port == 0x3C9) {
        uint8_t value = machine.dac[machine.dac_read_index][machine.dac_read_step];
        if (++machine.dac_read_step == 3) {
            machine.dac_read_step = 0;
            ++machine.dac_read_index;
        }
        return value;
    }
    // Input status: the program only ever reads it inside WaitForRetrace,
    // which returns at the start of a retrace, so it reads as in retrace.
    if (port == 0x3DA) return 0x08;
    return 0xFF;
}

// No range check: x must be 0..319 and y 0..199. An x of 320 would read the first pixel of the
// next row.
uint8_t PixelAt(int x, int y) { return machine.plane[y * kScreenWidth + x]; }
uint8_t TextCharacterAt(int row, int column) { return machine.text[2 * (row * kTextColumns + column)]; }
uint8_t TextAttributeAt(int row, int column) { return machine.text[2 * (row * kTextColumns + column) + 1]; }

}  // namespace host

// ---- The platform operations ----------------------------------------------

using host::machine;

void SetVideoMode(uint8_t mode) {
    machine.mode = mode;
    machine.graphics_echo.clear();
    std::memset(machine.plane, 0, sizeof machine.plane);
    if (host::IsTextMode(mode)) {
        host::ClearTextScreen();
        host::LoadTextPalette(machine.dac);
    } else {
        host::LoadGraphicsPalette(machine.dac);
    }
    host::PlaceCursor(0, 0);
    host::Tell(host::Event::kModeSet);
}

uint8_t ReadVideoMode() { return machine.mode; }

uint8_t ReadAttributeAtCursor() {
    if (!host::IsTextMode(machine.mode)) return 0;
    return machine.text[2 * (machine.cursor_row * host::kTextColumns + machine.cursor_column) + 1];
}

// Row in the high byte, column in the low: row 12, column 40 gives 0C28h.
uint16_t ReadCursor() { return uint16_t(machine.cursor_row << 8 | machine.cursor_column); }

void SetCursor(uint8_t row, uint8_t column) { host::PlaceCursor(row, column); }

// Leaves the cursor where it is; callers move it themselves, as WriteConsoleLine does.
void WriteCharacter(uint8_t character, uint8_t attribute) {
    if (host::IsTextMode(machine.mode)) {
        if (machine.cursor_row >= host::kTextRows || machine.cursor_column >= host::kTextColumns) return;
        uint8_t* cell = machine.text + 2 * (machine.cursor_row * host::kTextColumns + machine.cursor_column);
        cell[0] = character;
        cell[1] = attribute;
    } else if (machine.mode == 0x13) {
        host::DrawGlyph(character, attribute);
        machine.graphics_echo += char(character);
    }
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    // Writing the index also resets the component step, so the three values that follow land as
    // red, green and blue even if an earlier entry was left half written.
    host::OutPort(0x3C8, index);
    host::OutPort(0x3C9, red);
    host::OutPort(0x3C9, green);
    host::OutPort(0x3C9, blue);
}

// The virtual retrace clock: the drawing between two waits takes no virtual
// time, so every wait ends at the start of the next retrace.
void WaitForRetrace() {
    ++machine.retraces;
    host::Tell(host::Event::kRetrace);
}

void StoreFramebuffer(uint16_t offset, uint8_t value) {
    // A 16-bit offset cannot leave the 65,536-byte plane, so no check is needed.
    machine.plane[offset] = value;
    ++machine.framebuffer_stores;
    if (machine.on_store) machine.on_store(offset, value);
}

void MoveFramebuffer(uint16_t to, uint16_t from, uint16_t count) {
    // Copies upwards a byte at a time, so an overlapping move to a higher address repeats data: to
    // 1, from 0, count 3 fills bytes 1..3 with byte 0. memmove would not. Offsets wrap at 64K, and
    // these writes neither count as stores nor reach on_store.
    for (uint16_t k = 0; k < count; ++k) machine.plane[uint16_t(to + k)] = machine.plane[uint16_t(from + k)];
}

uint8_t ReadRomFont(uint16_t offset) { return offset < 128 * 8 ? machine.font[offset] : 0; }

bool KeyWaiting() { return machine.queue_count > 0; }

uint16_t ReadKeystroke() {
    // A loop, because the callback may return without having queued a key.
    while (machine.queue_count == 0) {
        if (!machine.on_wait_for_key) {
            std::fprintf(stderr, "emulated PC: the program waits for a key that nobody will press\n");
            std::abort();
        }
        machine.on_wait_for_key();
    }
    host::Keystroke key = machine.queue[machine.queue_head];
    machine.queue_head = (machine.queue_head + 1) % host::kKeyQueueSize;
    --machine.queue_count;
    host::Tell(host::Event::kKeystrokeRead);
    // Scan code high, character low: Enter reads as 1C0Dh.
    return uint16_t(key.scan << 8 | key.character);
}

void WriteConsoleLine(const uint8_t* text) {
    for (uint8_t k = 1; k <= text[0]; ++k) {
        WriteCharacter(text[k], ConsoleAttribute);
        // A character in column 79 wraps at once, so a full 80-character line started at column 0
        // is followed by an empty row after the final NewLine.
        if (machine.cursor_column + 1 < host::kTextColumns)
            host::PlaceCursor(machine.cursor_row, uint8_t(machine.cursor_column + 1));
        else
            host::NewLine();
    }
    host::NewLine();
    host::Tell(host::Event::kConsoleLine);
}

ClockTime ReadClock() {
    constexpr uint32_t kDay = 24u * 60 * 60 * 100;
    // The sum is 64-bit and wraps at midnight: one centisecond after 23:59:59.99 is 8640000 %
    // 8640000 = 0.
    const uint32_t now = uint32_t((machine.clock_start + host::CentisecondsSinceStart()) % kDay);
    return ClockTime{uint8_t(now / 360000), uint8_t(now / 6000 % 60), uint8_t(now / 100 % 60), uint8_t(now % 100)};
}

FarAddress ReadVector(uint8_t number) { return machine.vectors[number]; }

void SetVector(uint8_t number, FarAddress handler) { machine.vectors[number] = handler; }

void EndProcess(uint8_t code) {
    machine.exit_code = code;
    machine.ended = true;
    // Jumping to a frame that has already returned is undefined, so a call outside RunProgram
    // aborts instead.
    if (!host::process_running) {
        std::fprintf(stderr, "emulated PC: EndProcess outside a run\n");
        std::abort();
    }
    // Never returns to the caller. The frames skipped must hold no objects whose destructors
    // matter, since longjmp does not unwind them.
    std::longjmp(host::process_end, 1);
}

FarAddress BreakKeyHandler() { return host::kProgramBreakHandler; }

// Row and column tables are added to give each point's offset and its shade table, and the cell
// value picks the shade from that table. Going through StoreFramebuffer lets on_store see all 4096
// stores, row by row.
void StoreDotLattice(const DotLattice& lattice) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            StoreFramebuffer(uint16_t(lattice.row_offset[r] + lattice.column_offset[c]),
                             lattice.shades[lattice.row_shade[r] + lattice.column_shade[c]][lattice.cells[64 * r + c]]);
}
