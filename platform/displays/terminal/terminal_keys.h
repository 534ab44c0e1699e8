// A terminal's keyboard bytes as key presses: every byte or escape sequence
// a person types is a keystroke; what the terminal sends of its own accord
// (answers to queries, focus and resize reports, bracketed-paste markers)
// is none, nor is a modifier or lock key alone, a release or an auto-repeat
// that the kitty keyboard protocol reports.
// Pure, so that it can be tested without a terminal; the display feeds it
// what it reads and tells it when a pause has come.
#ifndef ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_KEYS_H
#define ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_KEYS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace host {

// How long an escape sequence may wait for its rest before what came of it
// counts as typed (the Esc key alone, Alt+[ ...).
constexpr int kEscapeWaitMilliseconds = 40;

class TerminalKeyReader {
public:
    // Reads `count` bytes; returns how many keystrokes they complete. A
    // sequence may be split across calls.
    int Feed(const uint8_t* bytes, size_t count);
    int Feed(const std::string& bytes) { return Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

    // True while it holds the start of what may be an escape sequence.
    bool Waiting() const { return state_ != State::kGround; }

    // No more bytes came in time: what it holds was typed.
    int Flush();

private:
    enum class State { kGround, kEscape, kCsi, kSs3, kString, kStringEscape };
    int Byte(uint8_t byte);

    State state_ = State::kGround;
    std::string csi_;  // a control sequence's bytes after ESC [, up to its final byte
};

}  // namespace host

#endif
