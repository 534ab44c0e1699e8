// Code page 437 against the C library's own table of it (glibc's IBM437).
#include "platform/emulated/code_page_437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace {

// The Unicode character glibc gives for one code page 437 byte.
bool LibraryCharacter(iconv_t convert, uint8_t byte, uint32_t* code_point) {
    char in[1] = {char(byte)};
    uint32_t out[2] = {};
    char* from = in;
    char* to = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    // iconv lowers out_left by what it writes, so one UTF-32 character takes it from 8 to 4; the
    // spare slot lets a two-character result fail here.
    if (iconv(convert, &from, &in_left, &to, &out_left) == size_t(-1) || out_left != sizeof out - 4) return false;
    *code_point = out[0];
    return true;
}

TEST(CodePage437, EveryByteFromSpaceUpIsFoundFromItsUnicodeCharacter) {
    // Naming the byte order keeps iconv from putting a byte order mark first, which would land in
    // out[0].
    iconv_t convert = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(convert, iconv_t(-1)) << "glibc has no IBM437 converter";
    // An int, since a uint8_t would wrap from 0xFF to 0 and never end the loop.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;  // DEL: a control code in Unicode
        SCOPED_TRACE(std::to_string(byte));
        uint32_t code_point = 0;
        ASSERT_TRUE(LibraryCharacter(convert, uint8_t(byte), &code_point));
        uint8_t found = 0;
        ASSERT_TRUE(host::Cp437FromUnicode(code_point, &found)) << std::hex << code_point;
        EXPECT_EQ(found, byte);
    }
    iconv_close(convert);
}

TEST(CodePage437, CharactersItLacksAreRefused) {
    // 0x80, 0x9F and 0xC2 are bytes of the page but stand for other characters there, so passing
    // small values straight through fails.
    for (uint32_t code_point : {0x00u, 0x0Au, 0x1Bu, 0x7Fu, 0x80u, 0x9Fu, 0x20ACu, 0x0430u, 0x00C2u, 0x1F600u}) {
        // A marker value: a refusal must leave the caller's byte untouched.
        uint8_t found = 0xEE;
        EXPECT_FALSE(host::Cp437FromUnicode(code_point, &found)) << std::hex << code_point;
        EXPECT_EQ(found, 0xEE);
    }
}

}  // namespace
