// What a key pressed in zyk's window does: SDL's key event read through the
// shared key table, the physical key (SDL's scancode) for the US layout's
// keystroke, the layout's own character (SDL's keycode) for letters the US
// layout does not have.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H

#include <stdint.h>

#include <SDL_keyboard.h>

#include "platform/displays/key_press.h"
#include "platform/emulated/emulated_pc.h"

namespace host {

// Shift, Ctrl, Alt, Caps Lock and Num Lock from SDL's modifier state (KMOD_*).
KeyState KeyStateFromSdl(uint16_t mod);

// The action for an SDL key press. Fills *keystroke only for kKeystroke.
KeyAction ActionForSdlKey(const SDL_Keysym& keysym, Keystroke* keystroke);

}  // namespace host

#endif
