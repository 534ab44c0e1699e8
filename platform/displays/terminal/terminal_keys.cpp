#include "platform/displays/terminal/terminal_keys.h"

#include <stdlib.h>

#include "platform/displays/key_press.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B, kBel = 0x07;
constexpr size_t kLongestSequence = 64;

// What ESC [ `parameters` `final` is as a key press, or false for what the
// terminal sends that nobody typed.
bool CsiKeyEvent(const std::string& parameters, char final, KeyEvent* press) {
    const char first = parameters.empty() ? 0 : parameters[0];
    const long number = strtol(parameters.c_str(), nullptr, 10);                     // the key's, where it has one
    if (first == '?' || first == '>' || first == '<' || first == '=') return false;  // answers, mouse reports
    if ((final == 'I' || final == 'O') && parameters.empty()) return false;          // focus in and out
    if (final == 't' || final == 'n' || final == 'c') return false;                  // window reports, status answers
    if (final == 'R' && number != 1) return false;                                   // the cursor's place; 1;m R is F3
    if (final == '~' && (number == 200 || number == 201)) return false;              // around pasted text
    if (final == 'u' && number >= 57441 && number <= 57454) press->key = Key::kModifier;  // kitty's codes
    if (final == 'u' && number >= 57358 && number <= 57360) press->key = Key::kLock;
    // The kitty protocol's event type after the modifiers: 1 press, 2 repeat, 3 release.
    const size_t modifiers = parameters.find(';');
    const size_t event = modifiers == std::string::npos ? modifiers : parameters.find_first_of(":;", modifiers + 1);
    if (event != std::string::npos && parameters[event] == ':') {
        const long type = strtol(parameters.c_str() + event + 1, nullptr, 10);
        press->repeat = type == 2;
        press->release = type == 3;
    }
    return true;
}

}  // namespace

int TerminalKeyReader::Feed(const uint8_t* bytes, size_t count) {
    int keystrokes = 0;
    for (size_t i = 0; i < count; ++i) keystrokes += Byte(bytes[i]);
    return keystrokes;
}

int TerminalKeyReader::Byte(uint8_t byte) {
    switch (state_) {
    case State::kGround:
        if (byte != kEsc) return 1;
        state_ = State::kEscape;
        return 0;
    case State::kEscape:
        state_ = State::kGround;
        if (byte == '[') {
            state_ = State::kCsi;
            csi_.clear();
        } else if (byte == 'O') {
            state_ = State::kSs3;
        } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
            state_ = State::kString;  // an answer in a string (OSC, DCS, APC, PM, SOS)
        } else if (byte == kEsc) {
            state_ = State::kEscape;  // the first was Esc alone
            return 1;
        } else {
            return 1;  // Alt with a key
        }
        return 0;
    case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::kGround;
            KeyEvent press;
            return CsiKeyEvent(csi_, char(byte), &press) && ActionFor(press) == KeyAction::kKeystroke ? 1 : 0;
        }
        if (byte >= 0x20 && byte <= 0x3F && csi_.size() < kLongestSequence) {
            csi_.push_back(char(byte));
            return 0;
        }
        // A control byte, or far too long: it was typed, and a control byte starts anew.
        state_ = State::kGround;
        return 1 + (byte >= 0x20 ? 0 : Byte(byte));
    case State::kSs3:
        // ESC O and a key's letter; a control byte after it is a key of its own.
        state_ = State::kGround;
        return byte >= 0x20 ? 1 : 1 + Byte(byte);
    case State::kString:
        if (byte == kBel) state_ = State::kGround;
        if (byte == kEsc) state_ = State::kStringEscape;
        return 0;
    case State::kStringEscape:
        // ESC \ ends the string.
        state_ = byte == '\\' ? State::kGround : State::kString;
        return 0;
    }
    return 0;
}

int TerminalKeyReader::Flush() {
    const bool held = state_ != State::kGround;
    state_ = State::kGround;
    return held ? 1 : 0;
}

}  // namespace host
