// What a key press does, the same in the window, the terminal and the page.
// The program only waits for a keystroke and never looks at its codes, so
// the displays tell apart only the keys that do something else: modifier
// and lock keys alone, releases and auto-repeat do nothing, Alt+Enter
// toggles full screen, Ctrl+F5 saves the screen, Ctrl+Pause (Ctrl+Break)
// breaks the run off, and every other press, whatever the key, modifiers
// or layout, is a keystroke.
#ifndef ZYK_PLATFORM_DISPLAYS_KEY_PRESS_H
#define ZYK_PLATFORM_DISPLAYS_KEY_PRESS_H

namespace host {

// The keys that matter; the page passes them as these numbers.
enum class Key { kOther = 0, kModifier = 1, kLock = 2, kEnter = 3, kF5 = 4, kPause = 5 };

struct KeyEvent {
    Key key = Key::kOther;
    bool ctrl = false, alt = false;
    bool release = false, repeat = false;
};

enum class KeyAction { kNothing, kKeystroke, kBreak, kFullScreen, kScreenshot };

KeyAction ActionFor(const KeyEvent& press);

// Puts a key press's keystroke in the emulated PC's keyboard queue (a full
// queue drops it, as the BIOS does). It is Space's for every key: nothing
// reads its codes.
void QueueKeystroke();

}  // namespace host

#endif
