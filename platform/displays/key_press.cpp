/*
 * Sorts a key press into one action for the display and queues keystrokes for the emulated PC.
 */
#include "platform/displays/key_press.h"

#include "platform/emulated/emulated_pc.h"

namespace host {

KeyAction ActionFor(const KeyEvent& press) {
    // Tested first, so that holding Alt+Enter toggles full screen once, not on each repeat.
    if (press.release || press.repeat || press.key == Key::kModifier || press.key == Key::kLock)
        return KeyAction::kNothing;
    if (press.key == Key::kEnter && press.alt) return KeyAction::kFullScreen;  // as in DOSBox
    if (press.key == Key::kF5 && press.ctrl && !press.alt) return KeyAction::kScreenshot;
    if (press.key == Key::kPause && press.ctrl) return KeyAction::kBreak;
    return KeyAction::kKeystroke;
}

void QueueKeystroke() { PushKeystroke(' ', 0x39); }

}  // namespace host
