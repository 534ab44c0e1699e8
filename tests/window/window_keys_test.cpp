// The window's keys: SDL's key events through the shared key table, and
// the key presses SDL names no key for.
#include "platform/displays/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: Xlib's macros (None, Status) break names in the headers above.
#include <SDL_syswm.h>

namespace {

using host::KeyAction;

constexpr KeyAction kKey = KeyAction::kKeystroke;
constexpr KeyAction kNothing = KeyAction::kNothing;
constexpr KeyAction kBreak = KeyAction::kBreak;
constexpr KeyAction kFull = KeyAction::kFullScreen;
constexpr KeyAction kShot = KeyAction::kScreenshot;

// A held key's repeat reaches the code as another SDL_KEYDOWN, told apart only by the event's
// repeat field, so three kinds stand for SDL's two event types.
enum Kind { kPress, kRepeat, kRelease };

// The modifier state goes into the event as given, so a row for a modifier key pressed alone sets
// that key's own bit too: ShiftAlone has KMOD_LSHIFT.
struct KeyCase {
    const char* name;
    SDL_Scancode key;
    uint16_t mod;
    Kind kind;
    KeyAction action;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase;
// without it a failure would show the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Rows that share a key show what the modifiers decide: F5 alone is a keystroke, with Ctrl a
// screenshot, with Ctrl and Alt a keystroke again. Names become part of the test names, so they
// must be unique and hold only letters, digits and underscores.
const KeyCase kKeyCases[] = {
    {"Letter", SDL_SCANCODE_A, KMOD_NONE, kPress, kKey},
    {"CtrlC", SDL_SCANCODE_C, KMOD_LCTRL, kPress, kKey},
    {"Ctrl1", SDL_SCANCODE_1, KMOD_LCTRL, kPress, kKey},
    {"CtrlTab", SDL_SCANCODE_TAB, KMOD_LCTRL, kPress, kKey},
    {"AltSemicolon", SDL_SCANCODE_SEMICOLON, KMOD_LALT, kPress, kKey},
    {"AltEsc", SDL_SCANCODE_ESCAPE, KMOD_LALT, kPress, kKey},
    {"AltBackspace", SDL_SCANCODE_BACKSPACE, KMOD_LALT, kPress, kKey},
    {"CtrlKeypadPlus", SDL_SCANCODE_KP_PLUS, KMOD_LCTRL, kPress, kKey},
    {"Keypad5WithoutNumLock", SDL_SCANCODE_KP_5, KMOD_NONE, kPress, kKey},
    {"AltKeypad7", SDL_SCANCODE_KP_7, KMOD_LALT | KMOD_NUM, kPress, kKey},
    {"Menu", SDL_SCANCODE_APPLICATION, KMOD_NONE, kPress, kKey},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, kPress, kKey},
    {"PauseAlone", SDL_SCANCODE_PAUSE, KMOD_NONE, kPress, kKey},
    {"F13", SDL_SCANCODE_F13, KMOD_NONE, kPress, kKey},
    {"MediaKey", SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, kPress, kKey},
    {"UnknownScancode", SDL_SCANCODE_UNKNOWN, KMOD_NONE, kPress, kKey},
    {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, kPress, kKey},
    {"F5", SDL_SCANCODE_F5, KMOD_NONE, kPress, kKey},
    {"CtrlAltF5", SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LALT, kPress, kKey},
    {"GuiA", SDL_SCANCODE_A, KMOD_LGUI, kPress, kKey},
    {"AltEnter", SDL_SCANCODE_RETURN, KMOD_LALT, kPress, kFull},
    {"AltKeypadEnter", SDL_SCANCODE_KP_ENTER, KMOD_RALT, kPress, kFull},
    {"CtrlF5", SDL_SCANCODE_F5, KMOD_RCTRL, kPress, kShot},
    {"CtrlPause", SDL_SCANCODE_PAUSE, KMOD_LCTRL, kPress, kBreak},
    {"ShiftAlone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, kPress, kNothing},
    {"RightCtrlAlone", SDL_SCANCODE_RCTRL, KMOD_RCTRL, kPress, kNothing},
    {"AltAlone", SDL_SCANCODE_LALT, KMOD_LALT, kPress, kNothing},
    {"AltGrAlone", SDL_SCANCODE_RALT, KMOD_RALT, kPress, kNothing},
    {"ModeSwitchAlone", SDL_SCANCODE_MODE, KMOD_MODE, kPress, kNothing},
    {"GuiAlone", SDL_SCANCODE_LGUI, KMOD_LGUI, kPress, kNothing},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK, KMOD_NONE, kPress, kNothing},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, kPress, kNothing},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, kPress, kNothing},
    {"LetterRepeat", SDL_SCANCODE_A, KMOD_NONE, kRepeat, kNothing},
    {"CtrlPauseRepeat", SDL_SCANCODE_PAUSE, KMOD_LCTRL, kRepeat, kNothing},
    {"AltEnterRepeat", SDL_SCANCODE_RETURN, KMOD_LALT, kRepeat, kNothing},
    {"LetterRelease", SDL_SCANCODE_A, KMOD_NONE, kRelease, kNothing},
    {"CtrlF5Release", SDL_SCANCODE_F5, KMOD_LCTRL, kRelease, kNothing},
};

class WindowKeys : public ::testing::TestWithParam<KeyCase> {};

// The event is built by hand and passed straight to the function under test, so no window or key
// press is involved.
TEST_P(WindowKeys, DoWhatTheKeyTableSays) {
    const KeyCase& c = GetParam();
    SDL_KeyboardEvent event = {};
    event.type = c.kind == kRelease ? SDL_KEYUP : SDL_KEYDOWN;
    // Only kRepeat sets this; a release keeps 0.
    event.repeat = c.kind == kRepeat;
    event.keysym.scancode = c.key;
    // The keycode is looked up from the scancode in SDL's key map, so a row names only the
    // scancode.
    event.keysym.sym = SDL_GetKeyFromScancode(c.key);
    event.keysym.mod = c.mod;
    // Compared as ints, so that a mismatch prints as two plain numbers.
    EXPECT_EQ(int(host::ActionForSdlKey(event)), int(c.action));
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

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
    // SDL_Event is a union whose members all begin with the type, so changing it afterwards turns
    // the press into a release and leaves the key fields alone.
    SDL_Event event = KeyDown(key, typed);
    event.type = SDL_KEYUP;
    return event;
}

SDL_Event Text(const char* utf8) {
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    // The event holds the text in a fixed array; SDL_strlcpy cuts longer text short and still ends
    // it with a zero byte. The longest text used here is three bytes.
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
    // There is one slot for each X event type, so the type must be below LASTEvent. The SDL event
    // carries only a pointer to its message, and copies of the event in the case table share that
    // pointer.
    static SDL_SysWMmsg messages[LASTEvent];
    SDL_SysWMmsg& message = messages[type];
    // Two events of one type share a slot. Refilling it is harmless because the type is all that
    // the messages differ in.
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

// The two counts are kept apart because a raw press can be judged only by what follows it: either
// a later event settles it or the end of the queue does.
struct UnnamedCase {
    const char* name;
    std::vector<SDL_Event> events;
    int keystrokes;    // while the events come
    int at_queue_end;  // then, when the queue is empty
};

void PrintTo(const UnnamedCase& c, std::ostream* os) { *os << c.name; }

// This must stay above the table that copies it: objects in one source file are initialised in the
// order of their definitions.
const SDL_Event kPressA = KeyDown(SDL_SCANCODE_A, SDLK_a);

// With two raw presses in a row, the second shows that the first got no key name, which gives 1,
// and the queue's end settles the second, which gives 1 more. A raw press and the text it typed
// count once, not twice. Text belongs to a named key only if it comes straight after that key's
// press, so a release or a window event in between makes it a keystroke of its own.
const UnnamedCase kUnnamedCases[] = {
    {"NamedKeyWithItsText", {RawPress(), kPressA, Text("a"), RawRelease(), KeyUp(SDL_SCANCODE_A, SDLK_a)}, 0, 0},
    {"NamedKeyWithoutText", {RawPress(), KeyDown(SDL_SCANCODE_F1, SDLK_F1), RawRelease()}, 0, 0},
    {"NamedKeyLastInTheQueue", {RawPress(), kPressA, Text("a")}, 0, 0},
    {"UnnamedKeyWithText", {RawPress(), Text("\xC3\xA9"), RawRelease()}, 1, 0},
    {"UnnamedKeyWithTextLastInTheQueue", {RawPress(), Text("\xE2\x82\xAC")}, 1, 0},
    {"UnnamedKeyWhoseKeysymWasGone", {RawPress(), RawRelease()}, 1, 0},
    {"UnnamedKeyWhoseKeysymWasGoneLastInTheQueue", {RawPress()}, 0, 1},
    {"TwoUnnamedKeysInARow", {RawPress(), RawPress()}, 1, 1},
    {"UnnamedKeyBeforeANamedOne", {RawPress(), RawRelease(), RawPress(), kPressA, Text("a")}, 1, 0},
    {"TextAfterAKeyThatTypesNone", {RawPress(), KeyDown(SDL_SCANCODE_F1, SDLK_F1), Text("\xC3\xBC")}, 1, 0},
    {"OnlyOneTextPerPress", {kPressA, Text("a"), Text("\xC3\x9F")}, 1, 0},
    {"TextAfterTheKeysRelease", {kPressA, KeyUp(SDL_SCANCODE_A, SDLK_a), Text("\xC3\xA9")}, 1, 0},
    {"TextAfterAnotherEvent", {kPressA, Other(SDL_WINDOWEVENT), Text("a")}, 1, 0},
    {"RepeatedPresses", {kPressA, Text("a"), kPressA, Text("a")}, 0, 0},
    {"OtherEventsAlone", {Other(SDL_WINDOWEVENT), RawRelease(), X11Event(MotionNotify)}, 0, 0},
};

class WindowUnnamedKeys : public ::testing::TestWithParam<UnnamedCase> {};

TEST_P(WindowUnnamedKeys, AreKeystrokes) {
    const UnnamedCase& c = GetParam();
    // A fresh object for each case, since what it remembers of earlier events decides how it
    // counts the next.
    host::UnnamedKeyPresses unnamed;
    int keystrokes = 0;
    // Only the sum is checked, so a case fixes how many keystrokes come, not which event yields
    // them.
    for (const SDL_Event& event : c.events) keystrokes += unnamed.Event(event);
    EXPECT_EQ(keystrokes, c.keystrokes) << "while the events come";
    // Asked after the last event, as it counts a press that is still waiting for one.
    EXPECT_EQ(unnamed.QueueEmpty(), c.at_queue_end) << "at the queue's end";
}

INSTANTIATE_TEST_SUITE_P(Events, WindowUnnamedKeys, ::testing::ValuesIn(kUnnamedCases),
                         [](const ::testing::TestParamInfo<UnnamedCase>& info) {
                             // The name replaces the default index, so a single case can be picked
                             // with a test filter.
                             return std::string(info.param.name);
                         });

}  // namespace
