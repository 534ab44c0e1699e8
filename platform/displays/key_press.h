// What pressing a key does, for every display that gets physical keys (the
// window, the web page). The key is named by its USB HID usage (keyboard
// page 7): SDL_Scancode values are these usages, and each KeyboardEvent.code
// name stands for one of them. The emulated PC's keyboard BIOS has the US
// layout, so a key types what it types on a US keyboard; a layout's own
// letters (é, ü, ß) come through as code page 437 characters.
#ifndef ZYK_PLATFORM_DISPLAYS_KEY_PRESS_H
#define ZYK_PLATFORM_DISPLAYS_KEY_PRESS_H

#include <stdint.h>

#include "platform/emulated/emulated_pc.h"

namespace host {

enum class KeyAction {
    kNothing,           // modifiers and lock keys alone, keys the BIOS has no code for
    kKeystroke,         // queue the keystroke
    kCtrlBreak,         // Ctrl+Pause: the BIOS's break sequence
    kToggleFullScreen,  // Alt+Enter, as in DOSBox; not a key for the program
    kScreenshot,        // Ctrl+F5, as in DOSBox: save the screen; not a key for the program
};

struct KeyState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps_lock = false;
    bool num_lock = false;
};

// Usages with a meaning of their own for the displays.
constexpr uint16_t kUsageUnknown = 0x00;  // SDL_SCANCODE_UNKNOWN: a key the host could not name

// What a press of physical key `usage` does on a keyboard whose layout
// types `typed` on it (a Unicode character, shifted or not; 0 when
// unknown). On a US layout: the BIOS keystroke (character and scan code, as
// INT 16h function 00h reports them) with Shift, Caps Lock and Num Lock
// applied, Ctrl's control codes (Ctrl+C is 03h, an ordinary keystroke) and
// Alt's codes; Ctrl+Pause as the break sequence, Alt+Enter as the
// full-screen toggle, Ctrl+F5 as the screenshot; nothing for modifier and
// lock keys alone and for keys and combinations the BIOS has no code for.
// Fills *keystroke only for kKeystroke.
// Where the US layout types an ASCII character and the layout a character
// ASCII does not have, the keystroke has that character in code page 437
// (upper case with Shift or Caps Lock where the code page has it), or 0
// where the code page lacks it, with the key's scan code.
// A key the host could not name (kUsageUnknown) that types a character gives
// it, cased the same way, with scan code 0. So every key but modifiers and
// lock keys is a keystroke whatever the layout.
KeyAction ActionForKeyPress(uint16_t usage, uint32_t typed, KeyState state, Keystroke* keystroke);

}  // namespace host

#endif
