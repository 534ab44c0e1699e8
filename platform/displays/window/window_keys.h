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

#include <vector>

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

// The keystrokes for text (UTF-8, as SDL_TEXTINPUT has it) that no key
// press of its own came with: SDL names no key for an X keycode it could
// not map, such as the spare keycode that xdotool, VNC servers and on-screen
// keyboards remap for a moment to type a character. Each character is a
// keystroke with scan code 0 and its code page 437 byte, 0 where the code
// page lacks it; a malformed sequence is such a character too. Fills up to
// `capacity` and returns how many it filled.
size_t KeystrokesForSdlText(const char* utf8, Keystroke* keystrokes, size_t capacity);

// The keystrokes of key presses SDL names no key for. SDL's X11 driver drops
// the press of a keycode it could not map when it read the keyboard, leaving
// only the X server's raw key press and, when the keycode still had its
// keysym as SDL looked it up, the text it typed: xdotool puts the keysym back
// right after the key, so a busy program may find it gone. For each X key
// press SDL queues the raw press first, then the key press it names, then
// the text, all at once. A press with neither key nor text is a keystroke
// with no character and scan code 0: no key but a modifier or lock key is
// silent.
class UnnamedKeyPresses {
public:
    // Every event, in SDL's order; the raw key press is an SDL_SYSWMEVENT.
    void Event(const SDL_Event& event, std::vector<Keystroke>* keystrokes);
    // SDL's queue is empty: a raw press still waiting got no key and no text.
    void QueueEmpty(std::vector<Keystroke>* keystrokes);

private:
    // A raw press still waiting, followed by something other than its key
    // or text, got neither: its keystroke.
    void EndRawPress(std::vector<Keystroke>* keystrokes);

    bool raw_press_waits_ = false;
    bool after_typing_press_ = false;  // the event before was a key press that types text
};

}  // namespace host

#endif
