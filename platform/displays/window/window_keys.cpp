#include "platform/displays/window/window_keys.h"

#include <SDL_syswm.h>

#include "platform/emulated/code_page_437.h"

namespace host {
namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The character UTF-8 starts with at *text, and *text moved past it; a
// byte that starts no well-formed character is U+FFFD on its own.
uint32_t TakeCharacter(const unsigned char** text) {
    const unsigned char* p = *text;
    const unsigned char lead = p[0];
    *text = p + 1;
    if (lead < 0x80) return lead;
    int length;
    uint32_t code_point, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07, least = 0x10000;
    } else {
        return kReplacementCharacter;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return kReplacementCharacter;  // also stops at the terminating NUL
        code_point = code_point << 6 | (p[i] & 0x3F);
    }
    if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return kReplacementCharacter;
    *text = p + length;
    return code_point;
}

bool IsX11KeyPress(const SDL_SysWMmsg& message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    return message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == KeyPress;
#else
    (void)message;
    return false;
#endif
}

}  // namespace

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
    const uint32_t typed = SdlKeyTypesText(keysym) ? uint32_t(keysym.sym) : 0;
    return ActionForKeyPress(uint16_t(keysym.scancode), typed, KeyStateFromSdl(keysym.mod), keystroke);
}

// A keycode without SDLK_SCANCODE_MASK is the character the layout puts on
// the key, unshifted; the others name keys that type none.
bool SdlKeyTypesText(const SDL_Keysym& keysym) { return keysym.sym > 0 && !(keysym.sym & SDLK_SCANCODE_MASK); }

size_t KeystrokesForSdlText(const char* utf8, Keystroke* keystrokes, size_t capacity) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
    size_t count = 0;
    while (*text && count < capacity) {
        // The text is as typed, Shift already applied; no scan code names its key.
        uint8_t character = 0;  // stays 0 for a character the code page lacks
        Cp437FromUnicode(TakeCharacter(&text), &character);
        keystrokes[count++] = {character, 0};
    }
    return count;
}

void UnnamedKeyPresses::Event(const SDL_Event& event, std::vector<Keystroke>* keystrokes) {
    const bool after_typing_press = after_typing_press_;
    after_typing_press_ = false;
    switch (event.type) {
    case SDL_SYSWMEVENT:
        EndRawPress(keystrokes);
        raw_press_waits_ = IsX11KeyPress(*event.syswm.msg);
        break;
    case SDL_KEYDOWN:
        raw_press_waits_ = false;  // SDL named the key; its keystroke comes from there
        after_typing_press_ = SdlKeyTypesText(event.key.keysym);
        break;
    case SDL_TEXTINPUT:
        if (after_typing_press) break;  // the key press's own text
        raw_press_waits_ = false;
        {
            Keystroke text[sizeof event.text.text];
            const size_t count = KeystrokesForSdlText(event.text.text, text, sizeof event.text.text);
            keystrokes->insert(keystrokes->end(), text, text + count);
        }
        break;
    default: EndRawPress(keystrokes); break;
    }
}

void UnnamedKeyPresses::QueueEmpty(std::vector<Keystroke>* keystrokes) { EndRawPress(keystrokes); }

void UnnamedKeyPresses::EndRawPress(std::vector<Keystroke>* keystrokes) {
    if (raw_press_waits_) keystrokes->push_back({0, 0});
    raw_press_waits_ = false;
}

}  // namespace host
