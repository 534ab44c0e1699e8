#include "platform/emulated/pc_keyboard.h"

namespace host {
namespace {

// The US layout's character keys: the first scan code of each row, then
// what its keys type unshifted and shifted, in order.
struct KeyRow {
    uint8_t first_scan;
    const char* unshifted;
    const char* shifted;
};

constexpr KeyRow kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// Where a character lies on the keyboard: its row and its place in it.
bool Locate(uint8_t character, const KeyRow** row, int* place) {
    if (!character) return false;
    for (const KeyRow& r : kKeyRows)
        for (int k = 0; r.unshifted[k]; ++k)
            if (character == uint8_t(r.unshifted[k]) || character == uint8_t(r.shifted[k])) {
                *row = &r;
                *place = k;
                return true;
            }
    return false;
}

// The scan code of the key that types a printable character, shifted or not.
uint8_t ScanCodeOf(uint8_t character) {
    const KeyRow* row;
    int place;
    return Locate(character, &row, &place) ? uint8_t(row->first_scan + place) : 0;
}

}  // namespace

bool KeystrokeForCharacter(uint8_t character, Keystroke* keystroke) {
    uint8_t scan = 0;
    switch (character) {
    case 0x0D: scan = 0x1C; break;  // Enter
    case 0x0A: scan = 0x1C; break;  // Ctrl+Enter
    case 0x1B: scan = 0x01; break;  // Esc
    case 0x09: scan = 0x0F; break;  // Tab
    case 0x08: scan = 0x0E; break;  // Backspace
    case 0x7F: scan = 0x0E; break;  // Ctrl+Backspace
    case 0x1C: scan = 0x2B; break;  // Ctrl+backslash
    case 0x1D: scan = 0x1B; break;  // Ctrl+]
    case 0x1E: scan = 0x07; break;  // Ctrl+6
    case 0x1F: scan = 0x0C; break;  // Ctrl+-
    default:
        if (character >= 0x01 && character <= 0x1A)
            scan = ScanCodeOf(uint8_t('a' + character - 1));  // Ctrl+letter
        else if (character >= 0x20 && character < 0x7F)
            scan = ScanCodeOf(character);
    }
    if (!scan) return false;
    *keystroke = {character, scan};
    return true;
}

uint8_t ShiftedCharacter(uint8_t character) {
    const KeyRow* row;
    int place;
    return Locate(character, &row, &place) ? uint8_t(row->shifted[place]) : character;
}

bool KeystrokeForAlt(uint8_t character, Keystroke* keystroke) {
    if (character >= 'A' && character <= 'Z') character = uint8_t(character - 'A' + 'a');
    const bool letter = character >= 'a' && character <= 'z';
    const bool digit = character >= '0' && character <= '9';
    if (!letter && !digit) return false;
    uint8_t scan = ScanCodeOf(character);
    if (digit) scan = uint8_t(scan + 0x76);  // Alt+1..Alt+0 report 78h..81h
    *keystroke = {0, scan};
    return true;
}

Keystroke KeystrokeForKey(PcKey key, Modifiers modifiers) {
    struct Codes {
        uint8_t plain, shift, ctrl, alt;
    };
    // Shift leaves the cursor keys as they are; Ctrl and Alt give their own codes.
    static const Codes kCodes[] = {
        {0x48, 0x48, 0x8D, 0x98},  // Up
        {0x50, 0x50, 0x91, 0xA0},  // Down
        {0x4B, 0x4B, 0x73, 0x9B},  // Left
        {0x4D, 0x4D, 0x74, 0x9D},  // Right
        {0x47, 0x47, 0x77, 0x97},  // Home
        {0x4F, 0x4F, 0x75, 0x9F},  // End
        {0x49, 0x49, 0x84, 0x99},  // Page Up
        {0x51, 0x51, 0x76, 0xA1},  // Page Down
        {0x52, 0x52, 0x92, 0xA2},  // Insert
        {0x53, 0x53, 0x93, 0xA3},  // Delete
        {0x3B, 0x54, 0x5E, 0x68},  // F1
        {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
        {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E},
        {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},  // F10
        {0x85, 0x87, 0x89, 0x8B},                                                      // F11
        {0x86, 0x88, 0x8A, 0x8C},                                                      // F12
    };
    const Codes& codes = kCodes[int(key)];
    uint8_t scan = modifiers.alt     ? codes.alt
                   : modifiers.ctrl  ? codes.ctrl
                   : modifiers.shift ? codes.shift
                                     : codes.plain;
    return {0, scan};
}

}  // namespace host
