// A terminal's keyboard bytes as the PC's keystrokes: characters through the
// BIOS's US layout, the xterm and VT escape sequences of the cursor, editing
// and function keys as the PC's extended keystrokes, ESC + character as Alt,
// and every other character (é, ü, €) as a keystroke with scan code 0, as the
// PC gives a character typed on the keypad with Alt: its code page 437 byte,
// or 0 where the code page lacks it. So every key but the modifiers is a
// keystroke, whatever the keyboard layout.
// Pure, so that it can be tested without a terminal; the display feeds it
// what it reads and tells it when a pause has come.
#ifndef ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_KEYS_H
#define ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_KEYS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/emulated/emulated_pc.h"

namespace host {

// How long an ESC may wait for the rest of a sequence before it counts as
// the Esc key by itself.
constexpr int kEscapeWaitMilliseconds = 40;

class TerminalKeyDecoder {
public:
    // `utf8`: the terminal sends UTF-8; otherwise a byte from 80h up is one
    // character of ISO 8859-1.
    explicit TerminalKeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // Decodes `count` bytes, appending the keystrokes they complete. A
    // sequence may be split across calls.
    void Feed(const uint8_t* bytes, size_t count, std::vector<Keystroke>* keys);
    void Feed(const std::string& bytes, std::vector<Keystroke>* keys) {
        Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
    }

    // True while it holds the start of what may be an escape sequence.
    bool Waiting() const { return state_ != State::kGround; }

    // No more bytes came in time: a lone ESC is the Esc key, ESC [ is Esc
    // then '[', ESC O is Alt+O, and the start of a longer sequence is dropped.
    void Flush(std::vector<Keystroke>* keys);

private:
    enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };
    void Ground(uint8_t byte, std::vector<Keystroke>* keys);
    void Utf8(uint8_t byte, std::vector<Keystroke>* keys);
    void FinishCsi(uint8_t final_byte, std::vector<Keystroke>* keys);

    State state_ = State::kGround;
    std::string parameters_;
    bool odd_ = false;  // intermediates or a too-long parameter string: a sequence to ignore
    const bool utf8_;
    uint32_t code_point_ = 0;  // a UTF-8 character so far
    int continuations_ = 0;    // and the bytes it still needs
};

}  // namespace host

#endif
