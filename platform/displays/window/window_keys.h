// What a key pressed in zyk's window does: SDL's key event read through the
// shared key table, the physical key (SDL's scancode) for the US layout's
// keystroke, the layout's own character (SDL's keycode) for letters the US
// layout does not have; and the text of keys SDL could not name.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H

#include <stddef.h>
#include <stdint.h>

#include <SDL_events.h>
#include <SDL_keyboard.h>

#include "platform/displays/key_press.h"
#include "platform/emulated/emulated_pc.h"

namespace host {

// Shift, Ctrl, Alt, Caps Lock and Num Lock from SDL's modifier state (KMOD_*).
KeyState KeyStateFromSdl(uint16_t mod);

// The action for an SDL key press. Fills *keystroke only for kKeystroke.
KeyAction ActionForSdlKey(const SDL_Keysym& keysym, Keystroke* keystroke);

// Whether SDL may follow this key press with the text it typed: it sends a
// key's text right after the press, for keys that type a character.
bool SdlKeyTypesText(const SDL_Keysym& keysym);

// Tells text that came with a key press (already its keystroke) from text
// that came alone, by SDL's order: a key's text is the event right after
// its press.
class LoneSdlText {
public:
    // Each event in SDL's order: true for an SDL_TEXTINPUT event that no
    // press of a key that types text came right before.
    bool IsLone(const SDL_Event& event);

private:
    bool after_typing_press_ = false;
};

// The keystrokes for text (UTF-8, as SDL_TEXTINPUT has it) that no key
// press of its own came with: SDL names no key for an X keycode it could
// not map, such as the spare keycode that xdotool, VNC servers and on-screen
// keyboards remap for a moment to type a character. Each character is a
// keystroke with scan code 0 and its code page 437 byte, 0 where the code
// page lacks it; a malformed sequence is such a character too. Fills up to
// `capacity` and returns how many it filled.
size_t KeystrokesForSdlText(const char* utf8, Keystroke* keystrokes, size_t capacity);

}  // namespace host

#endif
