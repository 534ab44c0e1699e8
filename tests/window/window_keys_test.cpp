// The window's keys as the BIOS's keystrokes: the physical key on the US
// layout, the letters of other layouts that the US layout does not have,
// and the key presses SDL names no key for.
#include "platform/displays/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: Xlib's macros (None, Status) break names in the headers above.
#include <SDL_syswm.h>

namespace {

using host::KeyAction;
using host::Keystroke;

constexpr KeyAction kKey = KeyAction::kKeystroke;
constexpr KeyAction kNothing = KeyAction::kNothing;
constexpr KeyAction kBreak = KeyAction::kCtrlBreak;
constexpr KeyAction kFull = KeyAction::kToggleFullScreen;
constexpr KeyAction kShot = KeyAction::kScreenshot;

// A key press as SDL reports it; `typed` is the keycode, the character the
// layout has on the key (SDLK_UNKNOWN: none known).
KeyAction Press(SDL_Scancode key, uint16_t mod, Keystroke* keystroke, SDL_Keycode typed = SDLK_UNKNOWN) {
    SDL_Keysym keysym = {};
    keysym.scancode = key;
    keysym.sym = typed;
    keysym.mod = mod;
    return host::ActionForSdlKey(keysym, keystroke);
}

struct KeyCase {
    const char* name;
    SDL_Scancode key;
    uint16_t mod;
    KeyAction action;
    uint8_t character, scan;  // for kKeystroke
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase kCases[] = {
    // Letters: Shift and Caps Lock, Ctrl's control codes, Alt's codes.
    {"a", SDL_SCANCODE_A, KMOD_NONE, kKey, 'a', 0x1E},
    {"ShiftA", SDL_SCANCODE_A, KMOD_LSHIFT, kKey, 'A', 0x1E},
    {"RightShiftQ", SDL_SCANCODE_Q, KMOD_RSHIFT, kKey, 'Q', 0x10},
    {"CapsA", SDL_SCANCODE_A, KMOD_CAPS, kKey, 'A', 0x1E},
    {"CapsShiftA", SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, kKey, 'a', 0x1E},
    {"NumLockLeavesLettersAlone", SDL_SCANCODE_M, KMOD_NUM, kKey, 'm', 0x32},
    {"CtrlC", SDL_SCANCODE_C, KMOD_LCTRL, kKey, 0x03, 0x2E},
    {"RightCtrlC", SDL_SCANCODE_C, KMOD_RCTRL, kKey, 0x03, 0x2E},
    {"CtrlShiftC", SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, kKey, 0x03, 0x2E},
    {"CtrlA", SDL_SCANCODE_A, KMOD_LCTRL, kKey, 0x01, 0x1E},
    {"CtrlZ", SDL_SCANCODE_Z, KMOD_LCTRL, kKey, 0x1A, 0x2C},
    {"AltX", SDL_SCANCODE_X, KMOD_LALT, kKey, 0x00, 0x2D},
    {"AltShiftX", SDL_SCANCODE_X, KMOD_LALT | KMOD_LSHIFT, kKey, 0x00, 0x2D},
    {"CtrlAltX", SDL_SCANCODE_X, KMOD_LALT | KMOD_LCTRL, kKey, 0x00, 0x2D},
    {"GuiIsNoModifierForTheBios", SDL_SCANCODE_K, KMOD_LGUI, kKey, 'k', 0x25},
    // Digits and punctuation: the US layout's shifted characters.
    {"Digit1", SDL_SCANCODE_1, KMOD_NONE, kKey, '1', 0x02},
    {"Digit0", SDL_SCANCODE_0, KMOD_NONE, kKey, '0', 0x0B},
    {"ShiftDigit1", SDL_SCANCODE_1, KMOD_LSHIFT, kKey, '!', 0x02},
    {"ShiftDigit2", SDL_SCANCODE_2, KMOD_LSHIFT, kKey, '@', 0x03},
    {"ShiftDigit9", SDL_SCANCODE_9, KMOD_RSHIFT, kKey, '(', 0x0A},
    {"Minus", SDL_SCANCODE_MINUS, KMOD_NONE, kKey, '-', 0x0C},
    {"ShiftMinus", SDL_SCANCODE_MINUS, KMOD_LSHIFT, kKey, '_', 0x0C},
    {"ShiftEquals", SDL_SCANCODE_EQUALS, KMOD_LSHIFT, kKey, '+', 0x0D},
    {"ShiftLeftBracket", SDL_SCANCODE_LEFTBRACKET, KMOD_LSHIFT, kKey, '{', 0x1A},
    {"ShiftBackslash", SDL_SCANCODE_BACKSLASH, KMOD_LSHIFT, kKey, '|', 0x2B},
    {"Semicolon", SDL_SCANCODE_SEMICOLON, KMOD_NONE, kKey, ';', 0x27},
    {"ShiftQuote", SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, kKey, '"', 0x28},
    {"ShiftBackquote", SDL_SCANCODE_GRAVE, KMOD_LSHIFT, kKey, '~', 0x29},
    {"ShiftComma", SDL_SCANCODE_COMMA, KMOD_LSHIFT, kKey, '<', 0x33},
    {"Period", SDL_SCANCODE_PERIOD, KMOD_NONE, kKey, '.', 0x34},
    {"ShiftSlash", SDL_SCANCODE_SLASH, KMOD_LSHIFT, kKey, '?', 0x35},
    {"CapsLeavesDigitsAlone", SDL_SCANCODE_5, KMOD_CAPS, kKey, '5', 0x06},
    {"IsoKeyIsBackslashOnTheUsLayout", SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, kKey, '\\', 0x56},
    {"ShiftIsoKey", SDL_SCANCODE_NONUSBACKSLASH, KMOD_LSHIFT, kKey, '|', 0x56},
    {"IsoHashKeyIsTheBackslashKey", SDL_SCANCODE_NONUSHASH, KMOD_NONE, kKey, '\\', 0x2B},
    {"JapaneseYenKey", SDL_SCANCODE_INTERNATIONAL3, KMOD_NONE, kKey, 0, 0x7D},
    {"CtrlLeftBracketIsEsc", SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, kKey, 0x1B, 0x1A},
    {"CtrlBackslash", SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, kKey, 0x1C, 0x2B},
    {"CtrlRightBracket", SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL, kKey, 0x1D, 0x1B},
    {"Ctrl6", SDL_SCANCODE_6, KMOD_LCTRL, kKey, 0x1E, 0x07},
    {"CtrlMinus", SDL_SCANCODE_MINUS, KMOD_LCTRL, kKey, 0x1F, 0x0C},
    {"Ctrl2IsNul", SDL_SCANCODE_2, KMOD_LCTRL, kKey, 0x00, 0x03},
    {"Alt1", SDL_SCANCODE_1, KMOD_LALT, kKey, 0x00, 0x78},
    {"Alt0", SDL_SCANCODE_0, KMOD_LALT, kKey, 0x00, 0x81},
    {"AltMinus", SDL_SCANCODE_MINUS, KMOD_LALT, kKey, 0x00, 0x82},
    {"AltEquals", SDL_SCANCODE_EQUALS, KMOD_LALT, kKey, 0x00, 0x83},
    // Enter, Esc, Backspace, Tab, Space.
    {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, kKey, 0x0D, 0x1C},
    {"CtrlEnter", SDL_SCANCODE_RETURN, KMOD_LCTRL, kKey, 0x0A, 0x1C},
    {"KeypadEnter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, kKey, 0x0D, 0x1C},
    {"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, kKey, 0x1B, 0x01},
    {"ShiftEsc", SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, kKey, 0x1B, 0x01},
    {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, kKey, 0x08, 0x0E},
    {"CtrlBackspace", SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, kKey, 0x7F, 0x0E},
    {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, kKey, 0x09, 0x0F},
    {"ShiftTabIsBackTab", SDL_SCANCODE_TAB, KMOD_LSHIFT, kKey, 0x00, 0x0F},
    {"Space", SDL_SCANCODE_SPACE, KMOD_NONE, kKey, ' ', 0x39},
    {"ShiftSpace", SDL_SCANCODE_SPACE, KMOD_LSHIFT, kKey, ' ', 0x39},
    // Extended keys.
    {"Up", SDL_SCANCODE_UP, KMOD_NONE, kKey, 0, 0x48},
    {"Down", SDL_SCANCODE_DOWN, KMOD_NONE, kKey, 0, 0x50},
    {"Left", SDL_SCANCODE_LEFT, KMOD_NONE, kKey, 0, 0x4B},
    {"Right", SDL_SCANCODE_RIGHT, KMOD_NONE, kKey, 0, 0x4D},
    {"ShiftRight", SDL_SCANCODE_RIGHT, KMOD_LSHIFT, kKey, 0, 0x4D},
    {"CtrlLeft", SDL_SCANCODE_LEFT, KMOD_LCTRL, kKey, 0, 0x73},
    {"AltUp", SDL_SCANCODE_UP, KMOD_LALT, kKey, 0, 0x98},
    {"Home", SDL_SCANCODE_HOME, KMOD_NONE, kKey, 0, 0x47},
    {"End", SDL_SCANCODE_END, KMOD_NONE, kKey, 0, 0x4F},
    {"PageUp", SDL_SCANCODE_PAGEUP, KMOD_NONE, kKey, 0, 0x49},
    {"PageDown", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, kKey, 0, 0x51},
    {"Insert", SDL_SCANCODE_INSERT, KMOD_NONE, kKey, 0, 0x52},
    {"Delete", SDL_SCANCODE_DELETE, KMOD_NONE, kKey, 0, 0x53},
    {"F1", SDL_SCANCODE_F1, KMOD_NONE, kKey, 0, 0x3B},
    {"F10", SDL_SCANCODE_F10, KMOD_NONE, kKey, 0, 0x44},
    {"F11", SDL_SCANCODE_F11, KMOD_NONE, kKey, 0, 0x85},
    {"F12", SDL_SCANCODE_F12, KMOD_NONE, kKey, 0, 0x86},
    {"ShiftF1", SDL_SCANCODE_F1, KMOD_LSHIFT, kKey, 0, 0x54},
    {"ShiftF12", SDL_SCANCODE_F12, KMOD_RSHIFT, kKey, 0, 0x88},
    {"CtrlF11", SDL_SCANCODE_F11, KMOD_LCTRL, kKey, 0, 0x89},
    {"AltF4", SDL_SCANCODE_F4, KMOD_LALT, kKey, 0, 0x6B},
    // The keypad: digits with Num Lock (Shift reverses it), cursor keys without.
    {"Keypad7NumLock", SDL_SCANCODE_KP_7, KMOD_NUM, kKey, '7', 0x47},
    {"Keypad0NumLock", SDL_SCANCODE_KP_0, KMOD_NUM, kKey, '0', 0x52},
    {"KeypadPeriodNumLock", SDL_SCANCODE_KP_PERIOD, KMOD_NUM, kKey, '.', 0x53},
    {"Keypad7IsHome", SDL_SCANCODE_KP_7, KMOD_NONE, kKey, 0, 0x47},
    {"Keypad8IsUp", SDL_SCANCODE_KP_8, KMOD_NONE, kKey, 0, 0x48},
    {"Keypad7ShiftNumLockIsHome", SDL_SCANCODE_KP_7, KMOD_NUM | KMOD_LSHIFT, kKey, 0, 0x47},
    {"Keypad7ShiftIsDigit", SDL_SCANCODE_KP_7, KMOD_LSHIFT, kKey, '7', 0x47},
    {"CtrlKeypad1IsCtrlEnd", SDL_SCANCODE_KP_1, KMOD_NUM | KMOD_LCTRL, kKey, 0, 0x75},
    {"KeypadPlus", SDL_SCANCODE_KP_PLUS, KMOD_NONE, kKey, '+', 0x4E},
    {"KeypadMinus", SDL_SCANCODE_KP_MINUS, KMOD_NUM, kKey, '-', 0x4A},
    {"KeypadMultiply", SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, kKey, '*', 0x37},
    {"KeypadDivide", SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, kKey, '/', 0x35},
    {"Keypad5WithoutNumLock", SDL_SCANCODE_KP_5, KMOD_NONE, kNothing, 0, 0},
    {"AltKeypad6", SDL_SCANCODE_KP_6, KMOD_NUM | KMOD_LALT, kNothing, 0, 0},
    // Modifiers, lock keys and other keys alone queue nothing.
    {"LeftShift", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, kNothing, 0, 0},
    {"RightShift", SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, kNothing, 0, 0},
    {"LeftCtrl", SDL_SCANCODE_LCTRL, KMOD_LCTRL, kNothing, 0, 0},
    {"RightCtrl", SDL_SCANCODE_RCTRL, KMOD_RCTRL, kNothing, 0, 0},
    {"LeftAlt", SDL_SCANCODE_LALT, KMOD_LALT, kNothing, 0, 0},
    {"RightAlt", SDL_SCANCODE_RALT, KMOD_RALT, kNothing, 0, 0},
    {"AltGr", SDL_SCANCODE_MODE, KMOD_MODE, kNothing, 0, 0},
    {"LeftGui", SDL_SCANCODE_LGUI, KMOD_LGUI, kNothing, 0, 0},
    {"RightGui", SDL_SCANCODE_RGUI, KMOD_RGUI, kNothing, 0, 0},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, kNothing, 0, 0},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, kNothing, 0, 0},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, kNothing, 0, 0},
    {"PauseAlone", SDL_SCANCODE_PAUSE, KMOD_NONE, kNothing, 0, 0},
    {"ShiftPause", SDL_SCANCODE_PAUSE, KMOD_LSHIFT, kNothing, 0, 0},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, kNothing, 0, 0},
    {"Menu", SDL_SCANCODE_APPLICATION, KMOD_NONE, kNothing, 0, 0},
    {"MediaPlay", SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, kNothing, 0, 0},
    {"Ctrl1HasNoCode", SDL_SCANCODE_1, KMOD_LCTRL, kNothing, 0, 0},
    {"CtrlSemicolonHasNoCode", SDL_SCANCODE_SEMICOLON, KMOD_LCTRL, kNothing, 0, 0},
    {"AltSlashHasNoCode", SDL_SCANCODE_SLASH, KMOD_LALT, kNothing, 0, 0},
    {"CtrlTabHasNoCode", SDL_SCANCODE_TAB, KMOD_LCTRL, kNothing, 0, 0},
    {"AltBackspaceHasNoCode", SDL_SCANCODE_BACKSPACE, KMOD_LALT, kNothing, 0, 0},
    {"CtrlKeypadPlusHasNoCode", SDL_SCANCODE_KP_PLUS, KMOD_LCTRL, kNothing, 0, 0},
    // Ctrl+Break and the full-screen toggle are no keystrokes.
    {"CtrlPause", SDL_SCANCODE_PAUSE, KMOD_LCTRL, kBreak, 0, 0},
    {"RightCtrlPause", SDL_SCANCODE_PAUSE, KMOD_RCTRL, kBreak, 0, 0},
    {"CtrlShiftPause", SDL_SCANCODE_PAUSE, KMOD_LCTRL | KMOD_LSHIFT, kBreak, 0, 0},
    {"AltEnter", SDL_SCANCODE_RETURN, KMOD_LALT, kFull, 0, 0},
    {"RightAltEnter", SDL_SCANCODE_RETURN, KMOD_RALT, kFull, 0, 0},
    {"AltKeypadEnter", SDL_SCANCODE_KP_ENTER, KMOD_LALT, kFull, 0, 0},
    {"CtrlF5IsTheScreenshot", SDL_SCANCODE_F5, KMOD_LCTRL, kShot, 0, 0},
    {"RightCtrlShiftF5IsTheScreenshot", SDL_SCANCODE_F5, KMOD_RCTRL | KMOD_LSHIFT, kShot, 0, 0},
    {"F5", SDL_SCANCODE_F5, KMOD_NONE, kKey, 0, 0x3F},
    {"ShiftF5", SDL_SCANCODE_F5, KMOD_LSHIFT, kKey, 0, 0x58},
    {"CtrlAltF5IsAltF5", SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LALT, kKey, 0, 0x6C},
};

class WindowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeys, GiveTheBiosKeystroke) {
    const KeyCase& c = GetParam();
    const Keystroke untouched = {0xEE, 0xEE};
    Keystroke keystroke = untouched;
    const KeyAction action = Press(c.key, c.mod, &keystroke);
    ASSERT_EQ(int(action), int(c.action));
    if (c.action == kKey) {
        EXPECT_EQ(keystroke.character, c.character);
        EXPECT_EQ(keystroke.scan, c.scan);
    } else {
        EXPECT_EQ(keystroke.character, untouched.character) << "only a keystroke fills it";
        EXPECT_EQ(keystroke.scan, untouched.scan) << "only a keystroke fills it";
    }
}

INSTANTIATE_TEST_SUITE_P(UsLayout, WindowKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Every letter, shifted or not, and every control code from Ctrl+letter.
TEST(WindowKeysAlphabet, EveryLetterWithShiftAndCtrl) {
    static const uint8_t kScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                       0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int k = 0; k < 26; ++k) {
        SCOPED_TRACE(std::string(1, char('a' + k)));
        const SDL_Scancode key = SDL_Scancode(SDL_SCANCODE_A + k);
        Keystroke plain, shifted, control;
        ASSERT_EQ(int(Press(key, KMOD_NONE, &plain)), int(kKey));
        ASSERT_EQ(int(Press(key, KMOD_LSHIFT, &shifted)), int(kKey));
        ASSERT_EQ(int(Press(key, KMOD_LCTRL, &control)), int(kKey));
        EXPECT_EQ(plain.character, 'a' + k);
        EXPECT_EQ(shifted.character, 'A' + k);
        EXPECT_EQ(control.character, 1 + k);
        EXPECT_EQ(plain.scan, kScans[k]);
        EXPECT_EQ(shifted.scan, kScans[k]);
        EXPECT_EQ(control.scan, kScans[k]);
    }
}

// Other layouts: the scan code from the physical key; the character of the
// US layout where the layout types ASCII there too (the BIOS has the US
// layout), the layout's own letter in code page 437 where it is not ASCII,
// 0 where the code page lacks it. Only modifiers and locks stay silent.
struct LayoutCase {
    const char* name;
    SDL_Scancode key;
    SDL_Keycode typed;
    uint16_t mod;
    KeyAction action;
    uint8_t character, scan;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const LayoutCase kLayoutCases[] = {
    {"GermanUUmlaut", SDL_SCANCODE_LEFTBRACKET, 0xFC, KMOD_NONE, kKey, 0x81, 0x1A},
    {"GermanShiftUUmlaut", SDL_SCANCODE_LEFTBRACKET, 0xFC, KMOD_LSHIFT, kKey, 0x9A, 0x1A},
    {"GermanCapsAUmlaut", SDL_SCANCODE_APOSTROPHE, 0xE4, KMOD_CAPS, kKey, 0x8E, 0x28},
    {"GermanAUmlaut", SDL_SCANCODE_APOSTROPHE, 0xE4, KMOD_NONE, kKey, 0x84, 0x28},
    {"GermanSharpS", SDL_SCANCODE_MINUS, 0xDF, KMOD_NONE, kKey, 0xE1, 0x0C},
    {"GermanShiftSharpSHasNoCapital", SDL_SCANCODE_MINUS, 0xDF, KMOD_LSHIFT, kKey, 0xE1, 0x0C},
    {"FrenchEAcute", SDL_SCANCODE_2, 0xE9, KMOD_NONE, kKey, 0x82, 0x03},
    {"FrenchShiftEAcuteIsCapital", SDL_SCANCODE_2, 0xE9, KMOD_LSHIFT, kKey, 0x90, 0x03},
    {"FrenchSuperscriptTwo", SDL_SCANCODE_GRAVE, 0xB2, KMOD_NONE, kKey, 0xFD, 0x29},
    {"FrenchCtrlEAcuteIsCtrl2", SDL_SCANCODE_2, 0xE9, KMOD_LCTRL, kKey, 0x00, 0x03},
    {"FrenchAltEAcuteIsAlt2", SDL_SCANCODE_2, 0xE9, KMOD_LALT, kKey, 0x00, 0x79},
    {"FrenchAOnTheQKeyIsQ", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, kKey, 'q', 0x10},
    {"GermanLessThanOnTheIsoKey", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, KMOD_NONE, kKey, '\\', 0x56},
    {"CircumflexNotInTheCodePageAsCapital", SDL_SCANCODE_LEFTBRACKET, 0xE2, KMOD_LSHIFT, kKey, 0x83, 0x1A},
    {"EuroIsNotInTheCodePage", SDL_SCANCODE_E, 0x20AC, KMOD_NONE, kKey, 0x00, 0x12},
    {"CyrillicLetter", SDL_SCANCODE_F, 0x0430, KMOD_NONE, kKey, 0x00, 0x21},
    {"JapaneseYen", SDL_SCANCODE_INTERNATIONAL3, 0xA5, KMOD_NONE, kKey, 0x00, 0x7D},
    {"UnknownKeyWithALetter", SDL_SCANCODE_UNKNOWN, 0xF6, KMOD_NONE, kKey, 0x94, 0x00},
    {"UnknownKeyWithShift", SDL_SCANCODE_UNKNOWN, 0xF6, KMOD_RSHIFT, kKey, 0x99, 0x00},
    {"UnknownKeyWithShiftAndNoCapitalInTheCodePage", SDL_SCANCODE_UNKNOWN, 0xE0, KMOD_LSHIFT, kKey, 0x85, 0x00},
    {"UnknownKeyWithoutACharacter", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, kNothing, 0, 0},
    {"KeypadKeycodeIsNoCharacter", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, kKey, '5', 0x4C},
    {"AltGrAloneStaysSilent", SDL_SCANCODE_RALT, SDLK_MODE, KMOD_RALT, kNothing, 0, 0},
    {"ShiftAloneStaysSilent", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, kNothing, 0, 0},
};

class WindowKeysOnOtherLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WindowKeysOnOtherLayouts, GiveTheScanCodeAndTheCodePageCharacter) {
    const LayoutCase& c = GetParam();
    const Keystroke untouched = {0xEE, 0xEE};
    Keystroke keystroke = untouched;
    ASSERT_EQ(int(Press(c.key, c.mod, &keystroke, c.typed)), int(c.action));
    if (c.action != kKey) {
        EXPECT_EQ(keystroke.character, untouched.character) << "only a keystroke fills it";
        return;
    }
    EXPECT_EQ(keystroke.character, c.character);
    EXPECT_EQ(keystroke.scan, c.scan);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WindowKeysOnOtherLayouts, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Every key the US layout types a character on keeps its keystroke when the
// layout reports that same character: the keycode changes nothing there.
TEST(WindowKeysOnTheUsLayout, TheKeycodeAgreesWithTheScancode) {
    for (int k = SDL_SCANCODE_A; k <= SDL_SCANCODE_SLASH; ++k) {
        const SDL_Scancode key = SDL_Scancode(k);
        for (uint16_t mod : {uint16_t(KMOD_NONE), uint16_t(KMOD_LSHIFT), uint16_t(KMOD_CAPS)}) {
            Keystroke physical = {}, typed = {};
            const KeyAction a = Press(key, mod, &physical);
            if (a != kKey || physical.character < 0x20 || physical.character >= 0x7F) continue;
            SCOPED_TRACE(std::string(1, char(physical.character)));
            Keystroke plain = {};
            Press(key, KMOD_NONE, &plain);
            ASSERT_EQ(int(Press(key, mod, &typed, SDL_Keycode(plain.character))), int(kKey));
            EXPECT_EQ(typed.character, physical.character);
            EXPECT_EQ(typed.scan, physical.scan);
        }
    }
}

// Text that came without a key press of its own (a keycode SDL could not
// name): each character a keystroke with scan code 0, its code page 437
// byte or 0.
struct TextCase {
    const char* name;
    const char* utf8;
    std::vector<Keystroke> keystrokes;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

const TextCase kTextCases[] = {
    {"EAcute", "\xC3\xA9", {{0x82, 0}}},
    {"CapitalEAcute", "\xC3\x89", {{0x90, 0}}},
    {"UUmlaut", "\xC3\xBC", {{0x81, 0}}},
    {"SharpS", "\xC3\x9F", {{0xE1, 0}}},
    {"EuroIsNotInTheCodePage", "\xE2\x82\xAC", {{0x00, 0}}},
    {"AsciiLetterHasNoScanCode", "a", {{'a', 0}}},
    {"GreekAlpha", "\xCE\xB1", {{0xE0, 0}}},
    {"MusicalSymbolOutsideTheBasicPlane", "\xF0\x9D\x84\x9E", {{0x00, 0}}},
    {"SeveralCharacters",
     "\xC3\xA9"
     "a\xE2\x82\xAC",
     {{0x82, 0}, {'a', 0}, {0x00, 0}}},
    {"Latin1ByteIsMalformed", "\xE9", {{0x00, 0}}},
    {"CutShortBeforeALetter",
     "\xC3"
     "a",
     {{0x00, 0}, {'a', 0}}},
    {"OverlongSlash", "\xC0\xAF", {{0x00, 0}, {0x00, 0}}},
    {"Surrogate", "\xED\xA0\x80", {{0x00, 0}, {0x00, 0}, {0x00, 0}}},
    {"Empty", "", {}},
};

class WindowKeysFromText : public ::testing::TestWithParam<TextCase> {};

TEST_P(WindowKeysFromText, GiveOneKeystrokeACharacter) {
    const TextCase& c = GetParam();
    Keystroke keystrokes[8];
    const size_t count = host::KeystrokesForSdlText(c.utf8, keystrokes, 8);
    ASSERT_EQ(count, c.keystrokes.size());
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keystrokes[i].character, c.keystrokes[i].character);
        EXPECT_EQ(keystrokes[i].scan, c.keystrokes[i].scan);
    }
}

INSTANTIATE_TEST_SUITE_P(Text, WindowKeysFromText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(WindowKeysFromText, FillNoMoreThanTheirRoom) {
    Keystroke keystrokes[3] = {{0xEE, 0xEE}, {0xEE, 0xEE}, {0xEE, 0xEE}};
    ASSERT_EQ(host::KeystrokesForSdlText("abc", keystrokes, 2), 2u);
    EXPECT_EQ(keystrokes[1].character, 'b');
    EXPECT_EQ(keystrokes[2].character, 0xEE);
}

// Key presses SDL names no key for: the X server's raw press, then the key
// SDL names and its text, or only the text, or nothing more.
SDL_Event KeyDown(SDL_Scancode key, SDL_Keycode typed) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = typed;
    return event;
}

SDL_Event KeyUp(SDL_Scancode key, SDL_Keycode typed) {
    SDL_Event event = KeyDown(key, typed);
    event.type = SDL_KEYUP;
    return event;
}

SDL_Event Text(const char* utf8) {
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    return event;
}

SDL_Event Other(Uint32 type) {
    SDL_Event event = {};
    event.type = type;
    return event;
}

// An X event as SDL passes it on; the messages live as long as the tests.
SDL_Event X11Event(int type) {
    static SDL_SysWMmsg messages[LASTEvent];
    SDL_SysWMmsg& message = messages[type];
    message = {};
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.type = type;
    SDL_Event event = {};
    event.type = SDL_SYSWMEVENT;
    event.syswm.msg = &message;
    return event;
}

SDL_Event RawPress() { return X11Event(KeyPress); }
SDL_Event RawRelease() { return X11Event(KeyRelease); }

struct UnnamedCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Keystroke> keystrokes;    // while the events come
    std::vector<Keystroke> at_queue_end;  // then, when the queue is empty
};

void PrintTo(const UnnamedCase& c, std::ostream* os) { *os << c.name; }

const SDL_Event kPressA = KeyDown(SDL_SCANCODE_A, SDLK_a);

const UnnamedCase kUnnamedCases[] = {
    {"NamedKeyWithItsText", {RawPress(), kPressA, Text("a"), RawRelease(), KeyUp(SDL_SCANCODE_A, SDLK_a)}, {}, {}},
    {"NamedKeyWithoutText", {RawPress(), KeyDown(SDL_SCANCODE_F1, SDLK_F1), RawRelease()}, {}, {}},
    {"NamedKeyLastInTheQueue", {RawPress(), kPressA, Text("a")}, {}, {}},
    {"UnnamedKeyWithText", {RawPress(), Text("\xC3\xA9"), RawRelease()}, {{0x82, 0}}, {}},
    {"UnnamedKeyWithTextLastInTheQueue", {RawPress(), Text("\xE2\x82\xAC")}, {{0x00, 0}}, {}},
    {"UnnamedKeyWhoseKeysymWasGone", {RawPress(), RawRelease()}, {{0x00, 0}}, {}},
    {"UnnamedKeyWhoseKeysymWasGoneLastInTheQueue", {RawPress()}, {}, {{0x00, 0}}},
    {"TwoUnnamedKeysInARow", {RawPress(), RawPress()}, {{0x00, 0}}, {{0x00, 0}}},
    {"UnnamedKeyBeforeANamedOne", {RawPress(), RawRelease(), RawPress(), kPressA, Text("a")}, {{0x00, 0}}, {}},
    {"TextAfterAKeyThatTypesNone", {RawPress(), KeyDown(SDL_SCANCODE_F1, SDLK_F1), Text("\xC3\xBC")}, {{0x81, 0}}, {}},
    {"OnlyOneTextPerPress", {kPressA, Text("a"), Text("\xC3\x9F")}, {{0xE1, 0}}, {}},
    {"TextAfterTheKeysRelease", {kPressA, KeyUp(SDL_SCANCODE_A, SDLK_a), Text("\xC3\xA9")}, {{0x82, 0}}, {}},
    {"TextAfterAnotherEvent", {kPressA, Other(SDL_WINDOWEVENT), Text("a")}, {{'a', 0}}, {}},
    {"RepeatedPresses", {kPressA, Text("a"), kPressA, Text("a")}, {}, {}},
    {"OtherEventsAlone", {Other(SDL_WINDOWEVENT), RawRelease(), X11Event(MotionNotify)}, {}, {}},
};

void ExpectKeystrokes(const std::vector<Keystroke>& got, const std::vector<Keystroke>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].character, want[i].character);
        EXPECT_EQ(got[i].scan, want[i].scan);
    }
}

class WindowUnnamedKeys : public ::testing::TestWithParam<UnnamedCase> {};

TEST_P(WindowUnnamedKeys, AreKeystrokesWithScanCodeZero) {
    const UnnamedCase& c = GetParam();
    host::UnnamedKeyPresses unnamed;
    std::vector<Keystroke> keystrokes;
    for (const SDL_Event& event : c.events) unnamed.Event(event, &keystrokes);
    {
        SCOPED_TRACE("while the events come");
        ExpectKeystrokes(keystrokes, c.keystrokes);
    }
    std::vector<Keystroke> at_end;
    unnamed.QueueEmpty(&at_end);
    SCOPED_TRACE("at the queue's end");
    ExpectKeystrokes(at_end, c.at_queue_end);
}

INSTANTIATE_TEST_SUITE_P(Events, WindowUnnamedKeys, ::testing::ValuesIn(kUnnamedCases),
                         [](const ::testing::TestParamInfo<UnnamedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
