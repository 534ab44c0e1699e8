// The SDL key table: which BIOS keystroke (US layout) a key pressed in the
// window gives, or which of the window's own actions it asks for.
#include "platform/displays/window/window_keys.h"

#include "platform/emulated/pc_keyboard.h"

namespace host {
namespace {

struct ExtendedKeyEntry {
    SDL_Keycode key;
    PcKey pc_key;
};

constexpr ExtendedKeyEntry kExtendedKeys[] = {
    {SDLK_UP, PcKey::kUp},         {SDLK_DOWN, PcKey::kDown},         {SDLK_LEFT, PcKey::kLeft},
    {SDLK_RIGHT, PcKey::kRight},   {SDLK_HOME, PcKey::kHome},         {SDLK_END, PcKey::kEnd},
    {SDLK_PAGEUP, PcKey::kPageUp}, {SDLK_PAGEDOWN, PcKey::kPageDown}, {SDLK_INSERT, PcKey::kInsert},
    {SDLK_DELETE, PcKey::kDelete}, {SDLK_F1, PcKey::kF1},             {SDLK_F2, PcKey::kF2},
    {SDLK_F3, PcKey::kF3},         {SDLK_F4, PcKey::kF4},             {SDLK_F5, PcKey::kF5},
    {SDLK_F6, PcKey::kF6},         {SDLK_F7, PcKey::kF7},             {SDLK_F8, PcKey::kF8},
    {SDLK_F9, PcKey::kF9},         {SDLK_F10, PcKey::kF10},           {SDLK_F11, PcKey::kF11},
    {SDLK_F12, PcKey::kF12},
};

// The keypad's digit keys: the digit with its own scan code when Num Lock
// (or Shift against it) says digits, otherwise the cursor key it doubles as.
struct KeypadEntry {
    SDL_Keycode key;
    uint8_t character, scan;
    bool has_cursor_key;
    PcKey cursor_key;
};

constexpr KeypadEntry kKeypad[] = {
    {SDLK_KP_7, '7', 0x47, true, PcKey::kHome},   {SDLK_KP_8, '8', 0x48, true, PcKey::kUp},
    {SDLK_KP_9, '9', 0x49, true, PcKey::kPageUp}, {SDLK_KP_4, '4', 0x4B, true, PcKey::kLeft},
    {SDLK_KP_5, '5', 0x4C, false, PcKey::kUp},    {SDLK_KP_6, '6', 0x4D, true, PcKey::kRight},
    {SDLK_KP_1, '1', 0x4F, true, PcKey::kEnd},    {SDLK_KP_2, '2', 0x50, true, PcKey::kDown},
    {SDLK_KP_3, '3', 0x51, true, PcKey::kPageDown}, {SDLK_KP_0, '0', 0x52, true, PcKey::kInsert},
    {SDLK_KP_PERIOD, '.', 0x53, true, PcKey::kDelete},
};

// The keypad's operator keys, which type the same with or without Num Lock.
struct KeypadOperator {
    SDL_Keycode key;
    uint8_t character, scan;
};

constexpr KeypadOperator kKeypadOperators[] = {
    {SDLK_KP_DIVIDE, '/', 0x35}, {SDLK_KP_MULTIPLY, '*', 0x37},
    {SDLK_KP_MINUS, '-', 0x4A},  {SDLK_KP_PLUS, '+', 0x4E},
};

WindowKeyAction Queue(Keystroke value, Keystroke* keystroke) {
    *keystroke = value;
    return WindowKeyAction::kKeystroke;
}

WindowKeyAction QueueCharacter(uint8_t character, Keystroke* keystroke) {
    Keystroke value;
    if (!KeystrokeForCharacter(character, &value)) return WindowKeyAction::kNothing;
    return Queue(value, keystroke);
}

}  // namespace

WindowKeyAction ActionForSdlKey(SDL_Keycode key, uint16_t mod, Keystroke* keystroke) {
    const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    const bool caps = mod & KMOD_CAPS, num = mod & KMOD_NUM;
    constexpr WindowKeyAction kNothing = WindowKeyAction::kNothing;

    if (key == SDLK_PAUSE) return ctrl ? WindowKeyAction::kCtrlBreak : kNothing;
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) return WindowKeyAction::kToggleFullScreen;

    for (const ExtendedKeyEntry& entry : kExtendedKeys)
        if (entry.key == key) return Queue(KeystrokeForKey(entry.pc_key, {shift, ctrl, alt}), keystroke);

    for (const KeypadEntry& entry : kKeypad) {
        if (entry.key != key) continue;
        if (alt) return kNothing;  // Alt+keypad digits compose a code on a real PC; not modelled
        if (!ctrl && num != shift) return Queue({entry.character, entry.scan}, keystroke);
        if (!entry.has_cursor_key) return kNothing;
        return Queue(KeystrokeForKey(entry.cursor_key, {shift, ctrl, false}), keystroke);
    }
    for (const KeypadOperator& entry : kKeypadOperators)
        if (entry.key == key) return ctrl || alt ? kNothing : Queue({entry.character, entry.scan}, keystroke);

    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Queue({uint8_t(ctrl ? 0x0A : 0x0D), 0x1C}, keystroke);
    case SDLK_ESCAPE:
        return alt ? kNothing : QueueCharacter(0x1B, keystroke);
    case SDLK_BACKSPACE:
        return alt ? kNothing : QueueCharacter(ctrl ? 0x7F : 0x08, keystroke);
    case SDLK_TAB:
        if (ctrl || alt) return kNothing;
        return shift ? Queue({0, 0x0F}, keystroke) : QueueCharacter(0x09, keystroke);
    case SDLK_SPACE:
        return QueueCharacter(' ', keystroke);
    default:
        break;
    }

    if (key >= SDLK_a && key <= SDLK_z) {
        const uint8_t letter = uint8_t(key);
        if (alt) {
            Keystroke value;
            return KeystrokeForAlt(letter, &value) ? Queue(value, keystroke) : kNothing;
        }
        if (ctrl) {
            // The control code with the letter's own scan code: Ctrl+M is not Enter, nor Ctrl+H Backspace.
            Keystroke value;
            if (!KeystrokeForCharacter(letter, &value)) return kNothing;
            return Queue({uint8_t(letter - 'a' + 1), value.scan}, keystroke);
        }
        return QueueCharacter(shift != caps ? uint8_t(letter - 'a' + 'A') : letter, keystroke);
    }
    if (key > ' ' && key < 0x7F) {
        const uint8_t character = uint8_t(key);
        if (alt) {
            if (character == '-') return Queue({0, 0x82}, keystroke);
            if (character == '=') return Queue({0, 0x83}, keystroke);
            Keystroke value;
            return KeystrokeForAlt(character, &value) ? Queue(value, keystroke) : kNothing;
        }
        if (ctrl) {
            switch (character) {
            case '2': return Queue({0, 0x03}, keystroke);  // NUL
            case '6': return QueueCharacter(0x1E, keystroke);
            case '-': return QueueCharacter(0x1F, keystroke);
            case '[': return Queue({0x1B, 0x1A}, keystroke);  // ESC, on the [ key
            case '\\': return QueueCharacter(0x1C, keystroke);
            case ']': return QueueCharacter(0x1D, keystroke);
            default: return kNothing;
            }
        }
        return QueueCharacter(shift ? ShiftedCharacter(character) : character, keystroke);
    }
    // Modifiers, lock keys, GUI, Print Screen, media keys and keys of other
    // layouts the US keyboard does not have.
    return kNothing;
}

}  // namespace host
