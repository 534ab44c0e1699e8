// The terminal's bytes and escape sequences as the PC's keystrokes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/displays/terminal/terminal_keys.h"

namespace {

using host::Keystroke;

// Keystrokes as INT 16h function 00h reports them: scan code high, character low.
uint16_t Word(const Keystroke& key) { return uint16_t(key.scan << 8 | key.character); }

struct Case {
    const char* name;
    std::vector<std::string> chunks;  // what successive reads bring
    bool pause_after;                 // then no more bytes come in time
    std::vector<uint16_t> expected;
};

const Case kCases[] = {
    // Characters through the US layout.
    {"letter", {"q"}, false, {0x1071}},
    {"capital", {"Q"}, false, {0x1051}},
    {"digit and symbol", {"1!"}, false, {0x0231, 0x0221}},
    {"space", {" "}, false, {0x3920}},
    {"enter", {"\r"}, false, {0x1C0D}},
    {"ctrl+enter", {"\n"}, false, {0x1C0A}},
    {"tab", {"\t"}, false, {0x0F09}},
    {"backspace as DEL", {"\x7f"}, false, {0x0E7F}},
    {"ctrl+c is a keystroke", {"\x03"}, false, {0x2E03}},
    {"ctrl+z", {"\x1a"}, false, {0x2C1A}},
    {"ctrl+space", {std::string(1, '\0')}, false, {0x0300}},
    {"several in one read", {"ab\r"}, false, {0x1E61, 0x3062, 0x1C0D}},
    // Characters the US layout lacks: code page 437's byte, or 0, with scan
    // code 0, as the PC gives a character typed with Alt on the keypad.
    {"e acute", {"\xc3\xa9x"}, false, {0x0082, 0x2D78}},
    {"u umlaut", {"\xc3\xbc"}, false, {0x0081}},
    {"sharp s", {"\xc3\x9f"}, false, {0x00E1}},
    {"capital a umlaut", {"\xc3\x84"}, false, {0x008E}},
    {"pound sign", {"\xc2\xa3"}, false, {0x009C}},
    {"greek pi", {"\xcf\x80"}, false, {0x00E3}},
    {"light shade, three bytes", {"\xe2\x96\x91"}, false, {0x00B0}},
    {"euro sign is not in the code page", {"\xe2\x82\xac"}, false, {0x0000}},
    {"emoji, four bytes", {"\xf0\x9f\x98\x80"}, false, {0x0000}},
    {"split in a character", {"\xc3", "\xa9"}, false, {0x0082}},
    {"split in a four-byte character", {"\xf0\x9f", "\x98", "\x80"}, false, {0x0000}},
    {"unfinished character after a pause", {"\xe2\x82"}, true, {0x0000}},
    {"character cut short by ascii", {"\xe2\x82x"}, false, {0x0000, 0x2D78}},
    {"stray continuation byte is a key",
     {"\x9b"
      "A"},
     false,
     {0x0000, 0x1E41}},
    // Esc by itself.
    {"lone esc after a pause", {"\x1b"}, true, {0x011B}},
    {"lone esc waits for more", {"\x1b"}, false, {}},
    {"esc esc", {"\x1b\x1b"}, true, {0x011B, 0x011B}},
    {"esc then a control", {"\x1b\r"}, false, {0x011B, 0x1C0D}},
    {"esc then utf-8", {"\x1b\xc3\xa9"}, false, {0x011B, 0x0082}},
    // Alt+key as ESC + character.
    {"alt+x", {"\x1bx"}, false, {0x2D00}},
    {"alt+X", {"\x1bX"}, false, {0x2D00}},
    {"alt+1",
     {"\x1b"
      "1"},
     false,
     {0x7800}},
    {"alt+0",
     {"\x1b"
      "0"},
     false,
     {0x8100}},
    {"alt+punctuation is esc then it", {"\x1b,"}, false, {0x011B, 0x332C}},
    {"esc [ alone after a pause", {"\x1b["}, true, {0x011B, 0x1A5B}},
    {"esc O alone after a pause is alt+O", {"\x1bO"}, true, {0x1800}},
    // Cursor keys, normal and application mode.
    {"up", {"\x1b[A"}, false, {0x4800}},
    {"down", {"\x1b[B"}, false, {0x5000}},
    {"right", {"\x1b[C"}, false, {0x4D00}},
    {"left", {"\x1b[D"}, false, {0x4B00}},
    {"up ss3", {"\x1bOA"}, false, {0x4800}},
    {"left ss3", {"\x1bOD"}, false, {0x4B00}},
    {"home", {"\x1b[H"}, false, {0x4700}},
    {"end", {"\x1b[F"}, false, {0x4F00}},
    {"home ss3", {"\x1bOH"}, false, {0x4700}},
    {"end ss3", {"\x1bOF"}, false, {0x4F00}},
    {"ctrl+up", {"\x1b[1;5A"}, false, {0x8D00}},
    {"alt+left", {"\x1b[1;3D"}, false, {0x9B00}},
    {"shift+right stays right", {"\x1b[1;2C"}, false, {0x4D00}},
    {"ctrl+home", {"\x1b[1;5H"}, false, {0x7700}},
    {"ctrl+alt+end counts as alt", {"\x1b[1;7F"}, false, {0x9F00}},
    {"meta+up counts as alt", {"\x1b[1;9A"}, false, {0x9800}},
    // Editing keys, VT220 style.
    {"home tilde", {"\x1b[1~"}, false, {0x4700}},
    {"insert", {"\x1b[2~"}, false, {0x5200}},
    {"delete", {"\x1b[3~"}, false, {0x5300}},
    {"end tilde", {"\x1b[4~"}, false, {0x4F00}},
    {"page up", {"\x1b[5~"}, false, {0x4900}},
    {"page down", {"\x1b[6~"}, false, {0x5100}},
    {"rxvt home", {"\x1b[7~"}, false, {0x4700}},
    {"rxvt end", {"\x1b[8~"}, false, {0x4F00}},
    {"ctrl+delete", {"\x1b[3;5~"}, false, {0x9300}},
    {"ctrl+page down", {"\x1b[6;5~"}, false, {0x7600}},
    // Function keys.
    {"f1 ss3", {"\x1bOP"}, false, {0x3B00}},
    {"f2 ss3", {"\x1bOQ"}, false, {0x3C00}},
    {"f3 ss3", {"\x1bOR"}, false, {0x3D00}},
    {"f4 ss3", {"\x1bOS"}, false, {0x3E00}},
    {"f1 vt", {"\x1b[11~"}, false, {0x3B00}},
    {"f4 vt", {"\x1b[14~"}, false, {0x3E00}},
    {"f5", {"\x1b[15~"}, false, {0x3F00}},
    {"f6", {"\x1b[17~"}, false, {0x4000}},
    {"f7", {"\x1b[18~"}, false, {0x4100}},
    {"f8", {"\x1b[19~"}, false, {0x4200}},
    {"f9", {"\x1b[20~"}, false, {0x4300}},
    {"f10", {"\x1b[21~"}, false, {0x4400}},
    {"f11", {"\x1b[23~"}, false, {0x8500}},
    {"f12", {"\x1b[24~"}, false, {0x8600}},
    {"shift+f1", {"\x1b[1;2P"}, false, {0x5400}},
    {"ctrl+f4", {"\x1b[1;5S"}, false, {0x6100}},
    {"alt+f5", {"\x1b[15;3~"}, false, {0x6C00}},
    {"shift+f12", {"\x1b[24;2~"}, false, {0x8800}},
    {"ctrl+f11", {"\x1b[23;5~"}, false, {0x8900}},
    {"linux console f1", {"\x1b[[A"}, false, {0x3B00}},
    {"linux console f5", {"\x1b[[E"}, false, {0x3F00}},
    {"shift+tab", {"\x1b[Z"}, false, {0x0F00}},
    // Sequences split across reads.
    {"split after esc", {"\x1b", "[A"}, false, {0x4800}},
    {"split in the parameters", {"\x1b[1", ";5", "A"}, false, {0x8D00}},
    {"split before the tilde", {"\x1b[15", "~"}, false, {0x3F00}},
    {"split ss3", {"\x1bO", "P"}, false, {0x3B00}},
    {"keys around a sequence", {"a\x1b[Bb"}, false, {0x1E61, 0x5000, 0x3062}},
    {"two sequences in a row", {"\x1b[A\x1b[B"}, false, {0x4800, 0x5000}},
    // What no key sends is ignored, and what follows is read as usual.
    {"unknown tilde number", {"\x1b[99~x"}, false, {0x2D78}},
    {"unknown final", {"\x1b[5Xx"}, false, {0x2D78}},
    {"private sequence", {"\x1b[?1;2cx"}, false, {0x2D78}},
    {"bracketed paste marks", {"\x1b[200~y\x1b[201~"}, false, {0x1579}},
    {"mouse report", {"\x1b[<0;10;5Mx"}, false, {0x2D78}},
    {"intermediate byte", {"\x1b[1 qx"}, false, {0x2D78}},
    {"arrow with a wrong first parameter", {"\x1b[2;5Ax"}, false, {0x2D78}},
    {"overlong parameters", {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1Ax"}, false, {0x2D78}},
    {"control inside a sequence", {"\x1b[1\rx"}, false, {0x1C0D, 0x2D78}},
    {"incomplete sequence dropped after a pause", {"\x1b[1;5"}, true, {}},
    {"ss3 then something else", {"\x1bOx"}, false, {0x1800, 0x2D78}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DecoderTable : public testing::TestWithParam<Case> {};

TEST_P(DecoderTable, GivesThePcKeystrokes) {
    const Case& c = GetParam();
    host::TerminalKeyDecoder decoder;
    std::vector<Keystroke> keys;
    for (const std::string& chunk : c.chunks) decoder.Feed(chunk, &keys);
    if (c.pause_after) {
        EXPECT_TRUE(decoder.Waiting());
        decoder.Flush(&keys);
        EXPECT_FALSE(decoder.Waiting());
    }
    std::vector<uint16_t> words;
    for (const Keystroke& key : keys) words.push_back(Word(key));
    EXPECT_EQ(words, c.expected);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Bytes, DecoderTable, testing::ValuesIn(kCases), CaseName);

// A terminal that does not speak UTF-8 sends one byte a character; ISO
// 8859-1 is the one to expect.
TEST(Decoder, EightBitCharactersWithoutUtf8) {
    host::TerminalKeyDecoder decoder(false);
    std::vector<Keystroke> keys;
    decoder.Feed("\xe9\xfc\xdf\xa4q", &keys);  // é ü ß ¤ q
    std::vector<uint16_t> words;
    for (const Keystroke& key : keys) words.push_back(Word(key));
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0082, 0x0081, 0x00E1, 0x0000, 0x1071}));
    EXPECT_FALSE(decoder.Waiting());
}

TEST(Decoder, WaitsOnlyWhileASequenceIsUnfinished) {
    host::TerminalKeyDecoder decoder;
    std::vector<Keystroke> keys;
    const char* const kPrefixes[] = {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1bO", "\x1b[[", "\xc3", "\xf0\x9f"};
    for (const char* prefix : kPrefixes) {
        decoder.Feed(prefix, &keys);
        EXPECT_TRUE(decoder.Waiting()) << "after " << (prefix + 1);
        decoder.Flush(&keys);
        EXPECT_FALSE(decoder.Waiting());
    }
    keys.clear();
    decoder.Feed("\x1b[A", &keys);
    EXPECT_FALSE(decoder.Waiting());
    // A pause with nothing held changes nothing.
    decoder.Flush(&keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(Word(keys[0]), 0x4800);
}

}  // namespace
