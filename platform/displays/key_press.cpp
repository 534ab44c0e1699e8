#include "platform/displays/key_press.h"

#include "platform/emulated/code_page_437.h"
#include "platform/emulated/pc_keyboard.h"

namespace host {
namespace {

// Usages of keyboard page 7 by what the key is.
constexpr uint16_t kUsageA = 0x04, kUsageZ = 0x1D;
constexpr uint16_t kUsageEnter = 0x28, kUsageEscape = 0x29, kUsageBackspace = 0x2A, kUsageTab = 0x2B,
                   kUsageSpace = 0x2C;
constexpr uint16_t kUsageF5 = 0x3E, kUsagePause = 0x48, kUsageKeypadEnter = 0x58;
constexpr uint16_t kUsageIsoBackslash = 0x64;  // the 102nd key, beside the left Shift

struct ExtendedKeyEntry {
    uint16_t usage;
    PcKey pc_key;
};

constexpr ExtendedKeyEntry kExtendedKeys[] = {
    {0x52, PcKey::kUp},     {0x51, PcKey::kDown},   {0x50, PcKey::kLeft},   {0x4F, PcKey::kRight},
    {0x4A, PcKey::kHome},   {0x4D, PcKey::kEnd},    {0x4B, PcKey::kPageUp}, {0x4E, PcKey::kPageDown},
    {0x49, PcKey::kInsert}, {0x4C, PcKey::kDelete}, {0x3A, PcKey::kF1},     {0x3B, PcKey::kF2},
    {0x3C, PcKey::kF3},     {0x3D, PcKey::kF4},     {kUsageF5, PcKey::kF5}, {0x3F, PcKey::kF6},
    {0x40, PcKey::kF7},     {0x41, PcKey::kF8},     {0x42, PcKey::kF9},     {0x43, PcKey::kF10},
    {0x44, PcKey::kF11},    {0x45, PcKey::kF12},
};

// The keypad's digit keys: the digit with its own scan code when Num Lock
// (or Shift against it) says digits, otherwise the cursor key it doubles as.
struct KeypadEntry {
    uint16_t usage;
    uint8_t character, scan;
    bool has_cursor_key;
    PcKey cursor_key;
};

constexpr KeypadEntry kKeypad[] = {
    {0x5F, '7', 0x47, true, PcKey::kHome},     {0x60, '8', 0x48, true, PcKey::kUp},
    {0x61, '9', 0x49, true, PcKey::kPageUp},   {0x5C, '4', 0x4B, true, PcKey::kLeft},
    {0x5D, '5', 0x4C, false, PcKey::kUp},      {0x5E, '6', 0x4D, true, PcKey::kRight},
    {0x59, '1', 0x4F, true, PcKey::kEnd},      {0x5A, '2', 0x50, true, PcKey::kDown},
    {0x5B, '3', 0x51, true, PcKey::kPageDown}, {0x62, '0', 0x52, true, PcKey::kInsert},
    {0x63, '.', 0x53, true, PcKey::kDelete},
};

// The keypad's operator keys, which type the same with or without Num Lock.
struct KeypadOperator {
    uint16_t usage;
    uint8_t character, scan;
};

constexpr KeypadOperator kKeypadOperators[] = {
    {0x54, '/', 0x35},
    {0x55, '*', 0x37},
    {0x56, '-', 0x4A},
    {0x57, '+', 0x4E},
};

// The character keys of the main block from the 1 key on, by usage, with
// what they type unshifted on the US layout. The ISO keyboard's key left of
// Enter (32h) sits where the US backslash key is and sends its scan code.
struct CharacterKey {
    uint16_t usage;
    uint8_t character;
};

constexpr CharacterKey kCharacterKeys[] = {
    {0x1E, '1'},
    {0x1F, '2'},
    {0x20, '3'},
    {0x21, '4'},
    {0x22, '5'},
    {0x23, '6'},
    {0x24, '7'},
    {0x25, '8'},
    {0x26, '9'},
    {0x27, '0'},
    {0x2D, '-'},
    {0x2E, '='},
    {0x2F, '['},
    {0x30, ']'},
    {0x31, '\\'},
    {0x32, '\\'},
    {0x33, ';'},
    {0x34, '\''},
    {0x35, '`'},
    {0x36, ','},
    {0x37, '.'},
    {0x38, '/'},
    {kUsageIsoBackslash, '\\'},
};

// Keys of Japanese and Brazilian keyboards that the US layout gives no
// character but the keyboard still sends a scan code for.
struct ScanOnlyKey {
    uint16_t usage;
    uint8_t scan;
};

constexpr ScanOnlyKey kScanOnlyKeys[] = {
    {0x87, 0x73},  // International1: Ro, Brazilian /?
    {0x88, 0x70},  // International2: Katakana/Hiragana
    {0x89, 0x7D},  // International3: Yen
    {0x8A, 0x79},  // International4: Henkan
    {0x8B, 0x7B},  // International5: Muhenkan
    {0x85, 0x7E},  // Keypad comma (Brazilian keypad .)
};

KeyAction Queue(Keystroke value, Keystroke* keystroke) {
    *keystroke = value;
    return KeyAction::kKeystroke;
}

KeyAction QueueCharacter(uint8_t character, Keystroke* keystroke) {
    Keystroke value;
    if (!KeystrokeForCharacter(character, &value)) return KeyAction::kNothing;
    return Queue(value, keystroke);
}

// A letter or digit key, or one of the punctuation keys: with Alt, Ctrl or
// Shift as the BIOS reads them.
KeyAction CharacterKeyPress(uint8_t character, KeyState state, Keystroke* keystroke) {
    constexpr KeyAction kNothing = KeyAction::kNothing;
    if (character >= 'a' && character <= 'z') {
        if (state.alt) {
            Keystroke value;
            return KeystrokeForAlt(character, &value) ? Queue(value, keystroke) : kNothing;
        }
        if (state.ctrl) {
            // The control code with the letter's own scan code: Ctrl+M is not Enter, nor Ctrl+H Backspace.
            Keystroke value;
            if (!KeystrokeForCharacter(character, &value)) return kNothing;
            return Queue({uint8_t(character - 'a' + 1), value.scan}, keystroke);
        }
        return QueueCharacter(state.shift != state.caps_lock ? uint8_t(character - 'a' + 'A') : character, keystroke);
    }
    if (state.alt) {
        if (character == '-') return Queue({0, 0x82}, keystroke);
        if (character == '=') return Queue({0, 0x83}, keystroke);
        Keystroke value;
        return KeystrokeForAlt(character, &value) ? Queue(value, keystroke) : kNothing;
    }
    if (state.ctrl) {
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
    return QueueCharacter(state.shift ? ShiftedCharacter(character) : character, keystroke);
}

// The upper case of a Latin-1 letter (à to þ, but not ÷); others stay.
uint32_t UpperCase(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
}

// The code page 437 byte of what a layout types: upper case with Shift or
// Caps Lock where the code page has the capital (it lacks À, Â, ...), else
// the character as typed; 0 where the code page lacks it.
uint8_t Cp437FromTyped(uint32_t typed, KeyState state) {
    uint8_t character = 0;
    const uint32_t cased = state.shift != state.caps_lock ? UpperCase(typed) : typed;
    if (!Cp437FromUnicode(cased, &character)) Cp437FromUnicode(typed, &character);
    return character;
}

// What a press of physical key `usage` does on a US-layout PC keyboard (see
// the header's ActionForKeyPress, which adds other layouts).
KeyAction UsLayoutKeyPress(uint16_t usage, KeyState state, Keystroke* keystroke) {
    constexpr KeyAction kNothing = KeyAction::kNothing;
    const bool shift = state.shift, ctrl = state.ctrl, alt = state.alt;

    if (usage == kUsagePause) return ctrl ? KeyAction::kCtrlBreak : kNothing;
    if ((usage == kUsageEnter || usage == kUsageKeypadEnter) && alt) return KeyAction::kToggleFullScreen;
    if (usage == kUsageF5 && ctrl && !alt) return KeyAction::kScreenshot;

    for (const ExtendedKeyEntry& entry : kExtendedKeys)
        if (entry.usage == usage) return Queue(KeystrokeForKey(entry.pc_key, {shift, ctrl, alt}), keystroke);

    for (const KeypadEntry& entry : kKeypad) {
        if (entry.usage != usage) continue;
        if (alt) return kNothing;  // Alt+keypad digits compose a code on a real PC; not modelled
        if (!ctrl && state.num_lock != shift) return Queue({entry.character, entry.scan}, keystroke);
        if (!entry.has_cursor_key) return kNothing;
        return Queue(KeystrokeForKey(entry.cursor_key, {shift, ctrl, false}), keystroke);
    }
    for (const KeypadOperator& entry : kKeypadOperators)
        if (entry.usage == usage) return ctrl || alt ? kNothing : Queue({entry.character, entry.scan}, keystroke);

    switch (usage) {
    case kUsageEnter:
    case kUsageKeypadEnter: return Queue({uint8_t(ctrl ? 0x0A : 0x0D), 0x1C}, keystroke);
    case kUsageEscape: return alt ? kNothing : QueueCharacter(0x1B, keystroke);
    case kUsageBackspace: return alt ? kNothing : QueueCharacter(ctrl ? 0x7F : 0x08, keystroke);
    case kUsageTab:
        if (ctrl || alt) return kNothing;
        return shift ? Queue({0, 0x0F}, keystroke) : QueueCharacter(0x09, keystroke);
    case kUsageSpace: return QueueCharacter(' ', keystroke);
    default: break;
    }

    if (usage >= kUsageA && usage <= kUsageZ)
        return CharacterKeyPress(uint8_t('a' + usage - kUsageA), state, keystroke);
    for (const CharacterKey& entry : kCharacterKeys) {
        if (entry.usage != usage) continue;
        const KeyAction action = CharacterKeyPress(entry.character, state, keystroke);
        if (action == KeyAction::kKeystroke && usage == kUsageIsoBackslash) keystroke->scan = 0x56;
        return action;
    }
    for (const ScanOnlyKey& entry : kScanOnlyKeys)
        if (entry.usage == usage) return Queue({0, entry.scan}, keystroke);
    // Modifiers, lock keys, GUI, Print Screen (the BIOS prints the screen),
    // Pause alone (the BIOS pauses), the menu key, F13 and up, media keys.
    return kNothing;
}

}  // namespace

KeyAction ActionForKeyPress(uint16_t usage, uint32_t typed, KeyState state, Keystroke* keystroke) {
    Keystroke us;
    const KeyAction action = UsLayoutKeyPress(usage, state, &us);
    const bool own_character = typed >= 0xA0 && !state.ctrl && !state.alt;
    if (own_character && action == KeyAction::kKeystroke && us.character >= 0x20 && us.character < 0x7F)
        return Queue({Cp437FromTyped(typed, state), us.scan}, keystroke);
    if (usage == kUsageUnknown && typed >= 0x20 && typed != 0x7F && !state.ctrl && !state.alt)
        return Queue({Cp437FromTyped(typed, state), 0}, keystroke);
    if (action == KeyAction::kKeystroke) *keystroke = us;
    return action;
}

}  // namespace host
