#include "platform/displays/terminal/terminal_keys.h"

#include "platform/emulated/code_page_437.h"
#include "platform/emulated/pc_keyboard.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kLongestParameters = 16;
constexpr Keystroke kEscKey = {0x1B, 0x01};
constexpr Keystroke kCtrlTwo = {0x00, 0x03};  // Ctrl+2 (Ctrl+@, Ctrl+Space): NUL
constexpr Keystroke kShiftTab = {0x00, 0x0F};

void PushCharacter(uint8_t character, std::vector<Keystroke>* keys) {
    Keystroke key;
    if (KeystrokeForCharacter(character, &key)) keys->push_back(key);
}

// A character beyond ASCII, or a byte that is none (0xFFFD): no key of the
// US layout, so scan code 0.
void PushOtherCharacter(uint32_t code_point, std::vector<Keystroke>* keys) {
    uint8_t character = 0;
    if (!Cp437FromUnicode(code_point, &character)) character = 0;
    keys->push_back(Keystroke{character, 0x00});
}

constexpr uint32_t kNoCharacter = 0xFFFD;

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
Modifiers ModifiersFrom(int parameter) {
    Modifiers modifiers;
    if (parameter < 2) return modifiers;
    const int bits = parameter - 1;
    modifiers.shift = bits & 1;
    modifiers.alt = (bits & 2) || (bits & 8);
    modifiers.ctrl = bits & 4;
    return modifiers;
}

bool KeyForLetter(uint8_t letter, PcKey* key) {
    switch (letter) {
    case 'A': *key = PcKey::kUp; return true;
    case 'B': *key = PcKey::kDown; return true;
    case 'C': *key = PcKey::kRight; return true;
    case 'D': *key = PcKey::kLeft; return true;
    case 'H': *key = PcKey::kHome; return true;
    case 'F': *key = PcKey::kEnd; return true;
    case 'P': *key = PcKey::kF1; return true;
    case 'Q': *key = PcKey::kF2; return true;
    case 'R': *key = PcKey::kF3; return true;
    case 'S': *key = PcKey::kF4; return true;
    default: return false;
    }
}

// ESC [ n ~, VT220 style, with rxvt's 7 and 8 for Home and End.
bool KeyForTilde(int number, PcKey* key) {
    switch (number) {
    case 1:
    case 7: *key = PcKey::kHome; return true;
    case 2: *key = PcKey::kInsert; return true;
    case 3: *key = PcKey::kDelete; return true;
    case 4:
    case 8: *key = PcKey::kEnd; return true;
    case 5: *key = PcKey::kPageUp; return true;
    case 6: *key = PcKey::kPageDown; return true;
    case 11: *key = PcKey::kF1; return true;
    case 12: *key = PcKey::kF2; return true;
    case 13: *key = PcKey::kF3; return true;
    case 14: *key = PcKey::kF4; return true;
    case 15: *key = PcKey::kF5; return true;
    case 17: *key = PcKey::kF6; return true;
    case 18: *key = PcKey::kF7; return true;
    case 19: *key = PcKey::kF8; return true;
    case 20: *key = PcKey::kF9; return true;
    case 21: *key = PcKey::kF10; return true;
    case 23: *key = PcKey::kF11; return true;
    case 24: *key = PcKey::kF12; return true;
    default: return false;
    }
}

// Splits "a;b;c" into numbers, an empty field as -1. False for anything but
// digits and semicolons (private sequences, ? < = >).
bool ParseNumbers(const std::string& text, std::vector<int>* numbers) {
    numbers->assign(1, -1);
    for (char c : text) {
        if (c == ';') {
            numbers->push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& n = numbers->back();
            if (n < 0) n = 0;
            if (n < 10000) n = n * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

void TerminalKeyDecoder::Ground(uint8_t byte, std::vector<Keystroke>* keys) {
    if (byte == kEsc)
        state_ = State::kEscape;
    else if (byte == 0x00)
        keys->push_back(kCtrlTwo);
    else if (byte < 0x80)
        PushCharacter(byte, keys);
    else if (!utf8_)
        PushOtherCharacter(byte, keys);
    else if (byte >= 0xC2 && byte <= 0xF4) {
        continuations_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        code_point_ = byte & (0x3F >> continuations_);
        state_ = State::kUtf8;
    } else {
        PushOtherCharacter(kNoCharacter, keys);  // no character starts so: still a key
    }
}

void TerminalKeyDecoder::Utf8(uint8_t byte, std::vector<Keystroke>* keys) {
    if ((byte & 0xC0) != 0x80) {
        // Cut short: the broken character is a key, and this byte starts anew.
        state_ = State::kGround;
        PushOtherCharacter(kNoCharacter, keys);
        Ground(byte, keys);
        return;
    }
    code_point_ = code_point_ << 6 | (byte & 0x3F);
    if (--continuations_ == 0) {
        state_ = State::kGround;
        PushOtherCharacter(code_point_, keys);
    }
}

void TerminalKeyDecoder::Feed(const uint8_t* bytes, size_t count, std::vector<Keystroke>* keys) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (state_) {
        case State::kGround: Ground(byte, keys); break;
        case State::kUtf8: Utf8(byte, keys); break;
        case State::kEscape:
            if (byte == '[') {
                state_ = State::kCsi;
                parameters_.clear();
                odd_ = false;
            } else if (byte == 'O') {
                state_ = State::kSs3;
            } else if (byte == kEsc) {
                keys->push_back(kEscKey);  // the first was Esc by itself; the second starts anew
            } else {
                state_ = State::kGround;
                Keystroke alt;
                if (byte < 0x80 && KeystrokeForAlt(byte, &alt)) {
                    keys->push_back(alt);
                } else {
                    keys->push_back(kEscKey);
                    Ground(byte, keys);
                }
            }
            break;
        case State::kCsi:
            if (byte >= 0x30 && byte <= 0x3F) {
                if (parameters_.size() < kLongestParameters)
                    parameters_.push_back(char(byte));
                else
                    odd_ = true;
            } else if (byte >= 0x20 && byte <= 0x2F) {
                odd_ = true;
            } else if (byte >= 0x40 && byte <= 0x7E) {
                state_ = State::kGround;
                if (byte == '[' && parameters_.empty() && !odd_)
                    state_ = State::kLinuxFunction;
                else if (!odd_)
                    FinishCsi(byte, keys);
            } else {
                // A control or 8-bit byte inside a sequence: it was no sequence.
                state_ = State::kGround;
                Ground(byte, keys);
            }
            break;
        case State::kSs3: {
            state_ = State::kGround;
            PcKey key;
            if (KeyForLetter(byte, &key)) {
                keys->push_back(KeystrokeForKey(key));
            } else {
                Keystroke alt;
                if (KeystrokeForAlt('O', &alt)) keys->push_back(alt);
                Ground(byte, keys);
            }
            break;
        }
        case State::kLinuxFunction:
            // The Linux console's F1..F5: ESC [ [ A..E.
            state_ = State::kGround;
            if (byte >= 'A' && byte <= 'E')
                keys->push_back(KeystrokeForKey(PcKey(int(PcKey::kF1) + (byte - 'A'))));
            else
                Ground(byte, keys);
            break;
        }
    }
}

void TerminalKeyDecoder::FinishCsi(uint8_t final_byte, std::vector<Keystroke>* keys) {
    std::vector<int> numbers;
    if (!ParseNumbers(parameters_, &numbers)) return;
    const Modifiers modifiers = ModifiersFrom(numbers.size() > 1 ? numbers[1] : 1);
    PcKey key;
    if (final_byte == '~') {
        if (KeyForTilde(numbers[0], &key)) keys->push_back(KeystrokeForKey(key, modifiers));
    } else if (final_byte == 'Z') {
        if (parameters_.empty()) keys->push_back(kShiftTab);
    } else if (KeyForLetter(final_byte, &key)) {
        // ESC [ A, or with a modifier ESC [ 1 ; m A.
        if (parameters_.empty() || numbers[0] == 1) keys->push_back(KeystrokeForKey(key, modifiers));
    }
}

void TerminalKeyDecoder::Flush(std::vector<Keystroke>* keys) {
    switch (state_) {
    case State::kGround: break;
    case State::kEscape: keys->push_back(kEscKey); break;
    case State::kCsi:
        if (parameters_.empty() && !odd_) {
            keys->push_back(kEscKey);
            PushCharacter('[', keys);
        }
        break;
    case State::kSs3: {
        Keystroke alt;
        if (KeystrokeForAlt('O', &alt)) keys->push_back(alt);
        break;
    }
    case State::kLinuxFunction: break;
    case State::kUtf8: PushOtherCharacter(kNoCharacter, keys); break;
    }
    state_ = State::kGround;
}

}  // namespace host
