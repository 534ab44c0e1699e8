#include "platform/displays/window/window_keys.h"

namespace host {

KeyState KeyStateFromSdl(uint16_t mod) {
    KeyState state;
    state.shift = mod & KMOD_SHIFT;
    state.ctrl = mod & KMOD_CTRL;
    state.alt = mod & KMOD_ALT;
    state.caps_lock = mod & KMOD_CAPS;
    state.num_lock = mod & KMOD_NUM;
    return state;
}

KeyAction ActionForSdlKey(const SDL_Keysym& keysym, Keystroke* keystroke) {
    // A keycode without SDLK_SCANCODE_MASK is the character the layout puts
    // on the key, unshifted; the others name keys that type none.
    const SDL_Keycode key = keysym.sym;
    const uint32_t typed = key > 0 && !(key & SDLK_SCANCODE_MASK) ? uint32_t(key) : 0;
    return ActionForKeyPress(uint16_t(keysym.scancode), typed, KeyStateFromSdl(keysym.mod), keystroke);
}

}  // namespace host
