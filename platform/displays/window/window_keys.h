// What a key pressed in zyk's window does: a BIOS keystroke (US layout), the
// BIOS's Ctrl+Break, the full-screen toggle, or nothing.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H

#include <stdint.h>

#include <SDL_keycode.h>

#include "platform/emulated/emulated_pc.h"

namespace host {

enum class WindowKeyAction {
    kNothing,           // modifiers and lock keys alone, keys the BIOS has no code for
    kKeystroke,         // queue *keystroke
    kCtrlBreak,         // Ctrl+Pause: the BIOS's break sequence
    kToggleFullScreen,  // Alt+Enter, as DOSBox does; not a key for the program
};

// The action for an SDL key press: `key` is the SDL keycode, `mod` the SDL
// modifier state (KMOD_*). Printable keys are read as on a US keyboard:
// the keycode's unshifted character, with Shift and Caps Lock applied; Ctrl
// gives control codes (Ctrl+C is 03h, an ordinary keystroke), Alt the
// BIOS's Alt codes. Fills *keystroke only for kKeystroke.
WindowKeyAction ActionForSdlKey(SDL_Keycode key, uint16_t mod, Keystroke* keystroke);

}  // namespace host

#endif
