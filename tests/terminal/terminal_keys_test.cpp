// The terminal's bytes as key presses: how many keystrokes each read brings,
// typed keys counted, what the terminal sends of its own accord not.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/displays/terminal/terminal_keys.h"

namespace {

// Checks how many keystrokes the terminal key reader finds in raw bytes, with a table of byte
// chunks and one parameterized test that runs over it. A row's chunks go to a single reader in
// order, so a sequence cut between two reads has to be joined by the state the reader keeps. The
// counts from Feed are added up, Waiting then tells whether bytes are still held as unfinished,
// and Flush, called just for rows with a pause, settles them and adds its own count.
struct Case {
    const char* name;
    std::vector<std::string> chunks;  // what successive reads bring
    bool pause_after;                 // then no more bytes come in time
    // The sum over the Feed calls and the Flush, in bytes rather than characters where text is
    // typed: e acute is two UTF-8 bytes and counts 2.
    int keystrokes;
};

// Some rows differ only in parameters and pin down how alike sequences are told apart: 1;5R is
// ctrl+f3 and counts 1, while 12;40R is a cursor position and counts 0.
const Case kCases[] = {
    // Typed bytes, one keystroke each.
    {"letter", {"q"}, false, 1},
    {"several in one read", {"ab\r"}, false, 3},
    {"ctrl+c is a keystroke", {"\x03"}, false, 1},
    {"ctrl+space", {std::string(1, '\0')}, false, 1},
    {"backspace as DEL", {"\x7f"}, false, 1},
    {"e acute", {"\xc3\xa9"}, false, 2},
    {"euro sign", {"\xe2\x82\xac"}, false, 3},
    {"latin-1 byte", {"\xe9"}, false, 1},
    // Esc alone, Alt with a key, and what a pause leaves unfinished.
    {"lone esc after a pause", {"\x1b"}, true, 1},
    {"esc esc", {"\x1b\x1b"}, true, 2},
    {"alt+x", {"\x1bx"}, false, 1},
    {"alt+enter", {"\x1b\r"}, false, 1},
    {"alt+bracket after a pause", {"\x1b["}, true, 1},
    {"alt+O after a pause", {"\x1bO"}, true, 1},
    {"alt+closing bracket after a pause", {"\x1b]"}, true, 1},
    {"unfinished sequence after a pause", {"\x1b[1;5"}, true, 1},
    {"control byte inside a sequence", {"\x1b[1\r"}, false, 2},
    {"ss3 then a control byte", {"\x1bO\r"}, false, 2},
    // Keys as escape sequences, those no PC keyboard has among them.
    {"up", {"\x1b[A"}, false, 1},
    {"up ss3", {"\x1bOA"}, false, 1},
    {"ctrl+up", {"\x1b[1;5A"}, false, 1},
    {"f1 ss3", {"\x1bOP"}, false, 1},
    {"ctrl+f3", {"\x1b[1;5R"}, false, 1},
    {"f5", {"\x1b[15~"}, false, 1},
    {"ctrl+f5", {"\x1b[15;5~"}, false, 1},
    {"f13", {"\x1b[25~"}, false, 1},
    {"shift+tab", {"\x1b[Z"}, false, 1},
    {"keypad 5", {"\x1b[E"}, false, 1},
    {"keypad 5 ss3", {"\x1bOE"}, false, 1},
    {"linux console f1", {"\x1b[[A"}, false, 2},
    {"modifyOtherKeys ctrl+tab", {"\x1b[27;5;9~"}, false, 1},
    {"kitty ctrl+a", {"\x1b[97;5u"}, false, 1},
    {"kitty esc", {"\x1b[27u"}, false, 1},
    {"kitty press event", {"\x1b[97;1:1u"}, false, 1},
    {"kitty alternate key", {"\x1b[97:65;2u"}, false, 1},
    {"kitty arrow press", {"\x1b[1;1:1A"}, false, 1},
    {"split after esc", {"\x1b", "[A"}, false, 1},
    {"split in the parameters", {"\x1b[1", ";5", "A"}, false, 1},
    {"keys around a sequence", {"a\x1b[Bb"}, false, 3},
    // Modifier and lock keys alone, releases and repeats (the kitty protocol).
    {"kitty left shift", {"\x1b[57441u"}, false, 0},
    {"kitty right alt", {"\x1b[57449;3u"}, false, 0},
    {"kitty level 3 shift", {"\x1b[57453u"}, false, 0},
    {"kitty caps lock", {"\x1b[57358u"}, false, 0},
    {"kitty num lock", {"\x1b[57360;129u"}, false, 0},
    {"kitty release", {"\x1b[97;1:3u"}, false, 0},
    {"kitty repeat", {"\x1b[97;1:2u"}, false, 0},
    {"kitty arrow release", {"\x1b[1;1:3A"}, false, 0},
    {"kitty f5 release", {"\x1b[15;1:3~"}, false, 0},
    // What the terminal sends that nobody typed.
    {"focus in and out", {"\x1b[I\x1b[O"}, false, 0},
    {"paste markers around pasted text", {"\x1b[200~xy\x1b[201~"}, false, 2},
    {"resize report", {"\x1b[8;25;80t"}, false, 0},
    {"in-band resize report", {"\x1b[48;25;80;400;640t"}, false, 0},
    {"device attributes", {"\x1b[?62;22c"}, false, 0},
    {"secondary device attributes", {"\x1b[>41;390;0c"}, false, 0},
    {"cursor position", {"\x1b[12;40R"}, false, 0},
    {"status", {"\x1b[0n"}, false, 0},
    {"mode report", {"\x1b[?2004;2$y"}, false, 0},
    {"kitty flags", {"\x1b[?1u"}, false, 0},
    {"sgr mouse report", {"\x1b[<0;10;5M"}, false, 0},
    {"osc colour answer ended by bel", {"\x1b]11;rgb:0000/0000/0000\x07"}, false, 0},
    {"osc colour answer ended by st", {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\"}, false, 0},
    {"dcs answer", {"\x1bP1$r0m\x1b\\"}, false, 0},
    {"answer split across reads", {"\x1b]11;rgb:00", "00/0000/0000\x1b", "\\"}, false, 0},
    {"key after an answer", {"\x1b[I", "q"}, false, 1},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TerminalKeys : public testing::TestWithParam<Case> {};

TEST_P(TerminalKeys, CountWhatWasTyped) {
    const Case& c = GetParam();
    host::TerminalKeyReader reader;
    int keystrokes = 0;
    for (const std::string& chunk : c.chunks) keystrokes += reader.Feed(chunk);
    // Checked before the Flush, and in both directions: ESC [ 1 ; 5 must still be held back, while
    // ESC [ A must leave nothing behind. A false value here would mean that a finished key waits
    // for a timeout.
    EXPECT_EQ(reader.Waiting(), c.pause_after);
    if (c.pause_after) keystrokes += reader.Flush();
    // After a Flush nothing may stay held, or the next key typed would be read as the tail of an
    // old sequence.
    EXPECT_FALSE(reader.Waiting());
    EXPECT_EQ(keystrokes, c.keystrokes);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    // GoogleTest takes only letters, digits and underscores in a test name, so alt+x becomes
    // alt_x. Names must stay unique after this, so two rows may not differ in punctuation alone.
    // The cast is needed because isalnum is undefined for negative values.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Bytes, TerminalKeys, testing::ValuesIn(kCases), CaseName);

}  // namespace
