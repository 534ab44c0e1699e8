// The keystrokes a PC's keyboard BIOS queues (US layout), for the displays
// that turn a window's or a terminal's keys into them.
#ifndef ZYK_PLATFORM_EMULATED_PC_KEYBOARD_H
#define ZYK_PLATFORM_EMULATED_PC_KEYBOARD_H

#include <stdint.h>

#include "platform/emulated/emulated_pc.h"

namespace host {

// The keys that give extended keystrokes (character code 0).
enum class PcKey {
    kUp,
    kDown,
    kLeft,
    kRight,
    kHome,
    kEnd,
    kPageUp,
    kPageDown,
    kInsert,
    kDelete,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The keystroke for an ASCII character as typed, 0..127: printable
// characters with the scan code of their key, Enter 0Dh, Esc 1Bh, Tab 09h,
// Backspace 08h, DEL 7Fh (Ctrl+Backspace), and the control codes of
// Ctrl+letter and Ctrl+[ \ ] 6 -. False for a byte no key gives.
bool KeystrokeForCharacter(uint8_t character, Keystroke* keystroke);

// The keystroke for an extended key, as INT 16h function 00h reports it.
Keystroke KeystrokeForKey(PcKey key, Modifiers modifiers = {});

// What Shift makes of a character on the US layout ('a' 'A', '1' '!', '/'
// '?'); a shifted character or one no key types stays as it is.
uint8_t ShiftedCharacter(uint8_t character);

// Alt with a letter or digit key: character code 0 and the key's scan code.
// False for other characters.
bool KeystrokeForAlt(uint8_t character, Keystroke* keystroke);

}  // namespace host

#endif
