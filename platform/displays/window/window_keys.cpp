#include "platform/displays/window/window_keys.h"

#include <SDL_syswm.h>

namespace host {
namespace {

Key KeyOf(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE: return Key::kModifier;  // AltGr where it is no right Alt
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK: return Key::kLock;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::kEnter;
    case SDL_SCANCODE_F5: return Key::kF5;
    case SDL_SCANCODE_PAUSE: return Key::kPause;  // Break too, with Ctrl
    default: return Key::kOther;
    }
}

// A keycode without SDLK_SCANCODE_MASK is the character the layout puts on
// the key; SDL may follow the press with its text.
bool TypesText(const SDL_Keysym& keysym) { return keysym.sym > 0 && !(keysym.sym & SDLK_SCANCODE_MASK); }

bool IsX11KeyPress(const SDL_SysWMmsg& message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    return message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == KeyPress;
#else
    (void)message;
    return false;
#endif
}

}  // namespace

KeyAction ActionForSdlKey(const SDL_KeyboardEvent& event) {
    KeyEvent press;
    press.key = KeyOf(event.keysym.scancode);
    press.ctrl = event.keysym.mod & KMOD_CTRL;
    press.alt = event.keysym.mod & KMOD_ALT;
    press.release = event.type == SDL_KEYUP;
    press.repeat = event.repeat;
    return ActionFor(press);
}

int UnnamedKeyPresses::Event(const SDL_Event& event) {
    const bool after_typing_press = after_typing_press_;
    after_typing_press_ = false;
    switch (event.type) {
    case SDL_SYSWMEVENT: {
        const int ended = EndRawPress();
        raw_press_waits_ = IsX11KeyPress(*event.syswm.msg);
        return ended;
    }
    case SDL_KEYDOWN:
        raw_press_waits_ = false;  // SDL named the key; its action comes from there
        after_typing_press_ = TypesText(event.key.keysym);
        return 0;
    case SDL_TEXTINPUT:
        if (after_typing_press) return 0;  // the key press's own text
        raw_press_waits_ = false;
        return 1;
    default: return EndRawPress();
    }
}

int UnnamedKeyPresses::QueueEmpty() { return EndRawPress(); }

int UnnamedKeyPresses::EndRawPress() {
    const int ended = raw_press_waits_ ? 1 : 0;
    raw_press_waits_ = false;
    return ended;
}

}  // namespace host
