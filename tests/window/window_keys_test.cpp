// The window's keys as the BIOS's keystrokes, on a US keyboard.
#include "platform/displays/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::Keystroke;
using host::WindowKeyAction;

constexpr WindowKeyAction kKey = WindowKeyAction::kKeystroke;
constexpr WindowKeyAction kNothing = WindowKeyAction::kNothing;
constexpr WindowKeyAction kBreak = WindowKeyAction::kCtrlBreak;
constexpr WindowKeyAction kFull = WindowKeyAction::kToggleFullScreen;

struct KeyCase {
    const char* name;
    SDL_Keycode key;
    uint16_t mod;
    WindowKeyAction action;
    uint8_t character, scan;  // for kKeystroke
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase kCases[] = {
    // Letters: Shift and Caps Lock, Ctrl's control codes, Alt's codes.
    {"a", SDLK_a, KMOD_NONE, kKey, 'a', 0x1E},
    {"ShiftA", SDLK_a, KMOD_LSHIFT, kKey, 'A', 0x1E},
    {"RightShiftQ", SDLK_q, KMOD_RSHIFT, kKey, 'Q', 0x10},
    {"CapsA", SDLK_a, KMOD_CAPS, kKey, 'A', 0x1E},
    {"CapsShiftA", SDLK_a, KMOD_CAPS | KMOD_LSHIFT, kKey, 'a', 0x1E},
    {"NumLockLeavesLettersAlone", SDLK_m, KMOD_NUM, kKey, 'm', 0x32},
    {"CtrlC", SDLK_c, KMOD_LCTRL, kKey, 0x03, 0x2E},
    {"RightCtrlC", SDLK_c, KMOD_RCTRL, kKey, 0x03, 0x2E},
    {"CtrlShiftC", SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, kKey, 0x03, 0x2E},
    {"CtrlA", SDLK_a, KMOD_LCTRL, kKey, 0x01, 0x1E},
    {"CtrlZ", SDLK_z, KMOD_LCTRL, kKey, 0x1A, 0x2C},
    {"AltX", SDLK_x, KMOD_LALT, kKey, 0x00, 0x2D},
    {"AltShiftX", SDLK_x, KMOD_LALT | KMOD_LSHIFT, kKey, 0x00, 0x2D},
    {"CtrlAltX", SDLK_x, KMOD_LALT | KMOD_LCTRL, kKey, 0x00, 0x2D},
    {"GuiIsNoModifierForTheBios", SDLK_k, KMOD_LGUI, kKey, 'k', 0x25},
    // Digits and punctuation: the US layout's shifted characters.
    {"Digit1", SDLK_1, KMOD_NONE, kKey, '1', 0x02},
    {"Digit0", SDLK_0, KMOD_NONE, kKey, '0', 0x0B},
    {"ShiftDigit1", SDLK_1, KMOD_LSHIFT, kKey, '!', 0x02},
    {"ShiftDigit2", SDLK_2, KMOD_LSHIFT, kKey, '@', 0x03},
    {"ShiftDigit9", SDLK_9, KMOD_RSHIFT, kKey, '(', 0x0A},
    {"Minus", SDLK_MINUS, KMOD_NONE, kKey, '-', 0x0C},
    {"ShiftMinus", SDLK_MINUS, KMOD_LSHIFT, kKey, '_', 0x0C},
    {"ShiftEquals", SDLK_EQUALS, KMOD_LSHIFT, kKey, '+', 0x0D},
    {"ShiftLeftBracket", SDLK_LEFTBRACKET, KMOD_LSHIFT, kKey, '{', 0x1A},
    {"ShiftBackslash", SDLK_BACKSLASH, KMOD_LSHIFT, kKey, '|', 0x2B},
    {"Semicolon", SDLK_SEMICOLON, KMOD_NONE, kKey, ';', 0x27},
    {"ShiftQuote", SDLK_QUOTE, KMOD_LSHIFT, kKey, '"', 0x28},
    {"ShiftBackquote", SDLK_BACKQUOTE, KMOD_LSHIFT, kKey, '~', 0x29},
    {"ShiftComma", SDLK_COMMA, KMOD_LSHIFT, kKey, '<', 0x33},
    {"Period", SDLK_PERIOD, KMOD_NONE, kKey, '.', 0x34},
    {"ShiftSlash", SDLK_SLASH, KMOD_LSHIFT, kKey, '?', 0x35},
    {"CapsLeavesDigitsAlone", SDLK_5, KMOD_CAPS, kKey, '5', 0x06},
    {"LayoutsOwnLessThan", SDLK_LESS, KMOD_NONE, kKey, '<', 0x33},
    {"CtrlLeftBracketIsEsc", SDLK_LEFTBRACKET, KMOD_LCTRL, kKey, 0x1B, 0x1A},
    {"CtrlBackslash", SDLK_BACKSLASH, KMOD_LCTRL, kKey, 0x1C, 0x2B},
    {"CtrlRightBracket", SDLK_RIGHTBRACKET, KMOD_LCTRL, kKey, 0x1D, 0x1B},
    {"Ctrl6", SDLK_6, KMOD_LCTRL, kKey, 0x1E, 0x07},
    {"CtrlMinus", SDLK_MINUS, KMOD_LCTRL, kKey, 0x1F, 0x0C},
    {"Ctrl2IsNul", SDLK_2, KMOD_LCTRL, kKey, 0x00, 0x03},
    {"Alt1", SDLK_1, KMOD_LALT, kKey, 0x00, 0x78},
    {"Alt0", SDLK_0, KMOD_LALT, kKey, 0x00, 0x81},
    {"AltMinus", SDLK_MINUS, KMOD_LALT, kKey, 0x00, 0x82},
    {"AltEquals", SDLK_EQUALS, KMOD_LALT, kKey, 0x00, 0x83},
    // Enter, Esc, Backspace, Tab, Space.
    {"Enter", SDLK_RETURN, KMOD_NONE, kKey, 0x0D, 0x1C},
    {"CtrlEnter", SDLK_RETURN, KMOD_LCTRL, kKey, 0x0A, 0x1C},
    {"KeypadEnter", SDLK_KP_ENTER, KMOD_NONE, kKey, 0x0D, 0x1C},
    {"Esc", SDLK_ESCAPE, KMOD_NONE, kKey, 0x1B, 0x01},
    {"ShiftEsc", SDLK_ESCAPE, KMOD_LSHIFT, kKey, 0x1B, 0x01},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, kKey, 0x08, 0x0E},
    {"CtrlBackspace", SDLK_BACKSPACE, KMOD_LCTRL, kKey, 0x7F, 0x0E},
    {"Tab", SDLK_TAB, KMOD_NONE, kKey, 0x09, 0x0F},
    {"ShiftTabIsBackTab", SDLK_TAB, KMOD_LSHIFT, kKey, 0x00, 0x0F},
    {"Space", SDLK_SPACE, KMOD_NONE, kKey, ' ', 0x39},
    {"ShiftSpace", SDLK_SPACE, KMOD_LSHIFT, kKey, ' ', 0x39},
    // Extended keys.
    {"Up", SDLK_UP, KMOD_NONE, kKey, 0, 0x48},
    {"Down", SDLK_DOWN, KMOD_NONE, kKey, 0, 0x50},
    {"Left", SDLK_LEFT, KMOD_NONE, kKey, 0, 0x4B},
    {"Right", SDLK_RIGHT, KMOD_NONE, kKey, 0, 0x4D},
    {"ShiftRight", SDLK_RIGHT, KMOD_LSHIFT, kKey, 0, 0x4D},
    {"CtrlLeft", SDLK_LEFT, KMOD_LCTRL, kKey, 0, 0x73},
    {"AltUp", SDLK_UP, KMOD_LALT, kKey, 0, 0x98},
    {"Home", SDLK_HOME, KMOD_NONE, kKey, 0, 0x47},
    {"End", SDLK_END, KMOD_NONE, kKey, 0, 0x4F},
    {"PageUp", SDLK_PAGEUP, KMOD_NONE, kKey, 0, 0x49},
    {"PageDown", SDLK_PAGEDOWN, KMOD_NONE, kKey, 0, 0x51},
    {"Insert", SDLK_INSERT, KMOD_NONE, kKey, 0, 0x52},
    {"Delete", SDLK_DELETE, KMOD_NONE, kKey, 0, 0x53},
    {"F1", SDLK_F1, KMOD_NONE, kKey, 0, 0x3B},
    {"F10", SDLK_F10, KMOD_NONE, kKey, 0, 0x44},
    {"F11", SDLK_F11, KMOD_NONE, kKey, 0, 0x85},
    {"F12", SDLK_F12, KMOD_NONE, kKey, 0, 0x86},
    {"ShiftF1", SDLK_F1, KMOD_LSHIFT, kKey, 0, 0x54},
    {"ShiftF12", SDLK_F12, KMOD_RSHIFT, kKey, 0, 0x88},
    {"CtrlF11", SDLK_F11, KMOD_LCTRL, kKey, 0, 0x89},
    {"AltF4", SDLK_F4, KMOD_LALT, kKey, 0, 0x6B},
    // The keypad: digits with Num Lock (Shift reverses it), cursor keys without.
    {"Keypad7NumLock", SDLK_KP_7, KMOD_NUM, kKey, '7', 0x47},
    {"Keypad0NumLock", SDLK_KP_0, KMOD_NUM, kKey, '0', 0x52},
    {"KeypadPeriodNumLock", SDLK_KP_PERIOD, KMOD_NUM, kKey, '.', 0x53},
    {"Keypad7IsHome", SDLK_KP_7, KMOD_NONE, kKey, 0, 0x47},
    {"Keypad8IsUp", SDLK_KP_8, KMOD_NONE, kKey, 0, 0x48},
    {"Keypad7ShiftNumLockIsHome", SDLK_KP_7, KMOD_NUM | KMOD_LSHIFT, kKey, 0, 0x47},
    {"Keypad7ShiftIsDigit", SDLK_KP_7, KMOD_LSHIFT, kKey, '7', 0x47},
    {"CtrlKeypad1IsCtrlEnd", SDLK_KP_1, KMOD_NUM | KMOD_LCTRL, kKey, 0, 0x75},
    {"KeypadPlus", SDLK_KP_PLUS, KMOD_NONE, kKey, '+', 0x4E},
    {"KeypadMinus", SDLK_KP_MINUS, KMOD_NUM, kKey, '-', 0x4A},
    {"KeypadMultiply", SDLK_KP_MULTIPLY, KMOD_NONE, kKey, '*', 0x37},
    {"KeypadDivide", SDLK_KP_DIVIDE, KMOD_NONE, kKey, '/', 0x35},
    {"Keypad5WithoutNumLock", SDLK_KP_5, KMOD_NONE, kNothing, 0, 0},
    {"AltKeypad6", SDLK_KP_6, KMOD_NUM | KMOD_LALT, kNothing, 0, 0},
    // Modifiers, lock keys and other keys alone queue nothing.
    {"LeftShift", SDLK_LSHIFT, KMOD_LSHIFT, kNothing, 0, 0},
    {"RightShift", SDLK_RSHIFT, KMOD_RSHIFT, kNothing, 0, 0},
    {"LeftCtrl", SDLK_LCTRL, KMOD_LCTRL, kNothing, 0, 0},
    {"RightCtrl", SDLK_RCTRL, KMOD_RCTRL, kNothing, 0, 0},
    {"LeftAlt", SDLK_LALT, KMOD_LALT, kNothing, 0, 0},
    {"RightAlt", SDLK_RALT, KMOD_RALT, kNothing, 0, 0},
    {"AltGr", SDLK_MODE, KMOD_MODE, kNothing, 0, 0},
    {"LeftGui", SDLK_LGUI, KMOD_LGUI, kNothing, 0, 0},
    {"RightGui", SDLK_RGUI, KMOD_RGUI, kNothing, 0, 0},
    {"CapsLock", SDLK_CAPSLOCK, KMOD_CAPS, kNothing, 0, 0},
    {"NumLock", SDLK_NUMLOCKCLEAR, KMOD_NUM, kNothing, 0, 0},
    {"ScrollLock", SDLK_SCROLLLOCK, KMOD_NONE, kNothing, 0, 0},
    {"PauseAlone", SDLK_PAUSE, KMOD_NONE, kNothing, 0, 0},
    {"ShiftPause", SDLK_PAUSE, KMOD_LSHIFT, kNothing, 0, 0},
    {"PrintScreen", SDLK_PRINTSCREEN, KMOD_NONE, kNothing, 0, 0},
    {"Menu", SDLK_APPLICATION, KMOD_NONE, kNothing, 0, 0},
    {"MediaPlay", SDLK_AUDIOPLAY, KMOD_NONE, kNothing, 0, 0},
    {"AnotherLayoutsLetter", SDL_Keycode(0xE4), KMOD_NONE, kNothing, 0, 0},
    {"Ctrl1HasNoCode", SDLK_1, KMOD_LCTRL, kNothing, 0, 0},
    {"CtrlSemicolonHasNoCode", SDLK_SEMICOLON, KMOD_LCTRL, kNothing, 0, 0},
    {"AltSlashHasNoCode", SDLK_SLASH, KMOD_LALT, kNothing, 0, 0},
    {"CtrlTabHasNoCode", SDLK_TAB, KMOD_LCTRL, kNothing, 0, 0},
    {"AltBackspaceHasNoCode", SDLK_BACKSPACE, KMOD_LALT, kNothing, 0, 0},
    {"CtrlKeypadPlusHasNoCode", SDLK_KP_PLUS, KMOD_LCTRL, kNothing, 0, 0},
    // Ctrl+Break and the full-screen toggle are no keystrokes.
    {"CtrlPause", SDLK_PAUSE, KMOD_LCTRL, kBreak, 0, 0},
    {"RightCtrlPause", SDLK_PAUSE, KMOD_RCTRL, kBreak, 0, 0},
    {"CtrlShiftPause", SDLK_PAUSE, KMOD_LCTRL | KMOD_LSHIFT, kBreak, 0, 0},
    {"AltEnter", SDLK_RETURN, KMOD_LALT, kFull, 0, 0},
    {"RightAltEnter", SDLK_RETURN, KMOD_RALT, kFull, 0, 0},
    {"AltKeypadEnter", SDLK_KP_ENTER, KMOD_LALT, kFull, 0, 0},
};

class WindowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeys, GiveTheBiosKeystroke) {
    const KeyCase& c = GetParam();
    const Keystroke untouched = {0xEE, 0xEE};
    Keystroke keystroke = untouched;
    const WindowKeyAction action = host::ActionForSdlKey(c.key, c.mod, &keystroke);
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
        const SDL_Keycode key = SDL_Keycode(SDLK_a + k);
        Keystroke plain, shifted, control;
        ASSERT_EQ(int(host::ActionForSdlKey(key, KMOD_NONE, &plain)), int(kKey));
        ASSERT_EQ(int(host::ActionForSdlKey(key, KMOD_LSHIFT, &shifted)), int(kKey));
        ASSERT_EQ(int(host::ActionForSdlKey(key, KMOD_LCTRL, &control)), int(kKey));
        EXPECT_EQ(plain.character, 'a' + k);
        EXPECT_EQ(shifted.character, 'A' + k);
        EXPECT_EQ(control.character, 1 + k);
        EXPECT_EQ(plain.scan, kScans[k]);
        EXPECT_EQ(shifted.scan, kScans[k]);
        EXPECT_EQ(control.scan, kScans[k]);
    }
}

}  // namespace
