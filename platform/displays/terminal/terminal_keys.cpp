#include "platform/displays/terminal/terminal_keys.h"

#include <stdlib.h>

#include "platform/displays/key_press.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B, kBel = 0x07;
constexpr size_t kLongestSequence = 64;

// Number `sub` (0 first) of ';'-separated field `field` of a control
// sequence's parameters, its parts separated by ':'; -1 where there is none.
long Parameter(const std::string& parameters, int field, int sub) {
    size_t at = 0;
    for (int f = 0; f < field; ++f) {
        at = parameters.find(';', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    for (int s = 0; s < sub; ++s) {
        at = parameters.find_first_of(":;", at);
        if (at == std::string::npos || parameters[at] == ';') return -1;
        ++at;
    }
    if (at >= parameters.size() || parameters[at] < '0' || parameters[at] > '9') return -1;
    return strtol(parameters.c_str() + at, nullptr, 10);
}

// What ESC [ `parameters` `final` is as a key press, or false for what the
// terminal sends that nobody typed.
bool CsiKeyEvent(const std::string& parameters, char final, KeyEvent* press) {
    const char first = parameters.empty() ? 0 : parameters[0];
    if (first == '?' || first == '>' || first == '<' || first == '=') return false;  // answers, mouse reports
    if ((final == 'I' || final == 'O') && parameters.empty()) return false;          // focus in and out
    if (final == 't' || final == 'n' || final == 'c') return false;                  // window reports, status answers
    if (final == 'R' && Parameter(parameters, 0, 0) != 1) return false;              // the cursor's place; 1;m R is F3
    const long key = Parameter(parameters, 0, 0);
    if (final == '~' && (key == 200 || key == 201)) return false;                   // around pasted text
    if (final == 'u' && key >= 57441 && key <= 57454) press->key = Key::kModifier;  // kitty's codes
    if (final == 'u' && key >= 57358 && key <= 57360) press->key = Key::kLock;
    // The kitty protocol's event type: 1 press, 2 repeat, 3 release.
    const long event = Parameter(parameters, 1, 1);
    press->repeat = event == 2;
    press->release = event == 3;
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
