// What a key pressed in zyk's window does: SDL's key event read through the
// shared key table, and the key presses SDL could not name.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_KEYS_H

#include <SDL_events.h>

#include "platform/displays/key_press.h"

namespace host {

// The action for an SDL key event.
KeyAction ActionForSdlKey(const SDL_KeyboardEvent& event);

// Key presses SDL names no key for. SDL's X11 driver drops the press of a
// keycode it could not map when it read the keyboard (as the spare keycode
// that xdotool, VNC servers and on-screen keyboards remap for a moment to
// type a character), leaving only the X server's raw key press and, when
// the keycode still had its keysym as SDL looked it up, the text it typed.
// For each X key press SDL queues the raw press first, then the key press
// it names, then the text, all at once. Text that no named press came with,
// and a raw press with neither, is a keystroke: no key but a modifier or
// lock key is silent, and SDL names those.
class UnnamedKeyPresses {
public:
    // Every event, in SDL's order (the raw key press is an SDL_SYSWMEVENT):
    // how many keystrokes it completes.
    int Event(const SDL_Event& event);
    // SDL's queue is empty: a raw press still waiting got no key and no text.
    int QueueEmpty();

private:
    int EndRawPress();

    bool raw_press_waits_ = false;
    bool after_typing_press_ = false;  // the event before was a key press that types text
};

}  // namespace host

#endif
