// Checks on the emulated PC's 8x8 font: blank where it must be, legible and
// unambiguous elsewhere, and laid out on the intended grid.
#include "platform/emulated/emulated_pc.h"

#include <gtest/gtest.h>
#include <stdint.h>

namespace {

// Checks the font's design rules straight on its table of eight bytes per character, top row
// first, with the rightmost pixel in bit 0. A glyph starts at its code times 8, so 'A' (65) is at
// byte 520. The tests walk over character codes and look at single rows, or compare two glyphs
// through PixelDistance.
const uint8_t* Glyph(int c) { return &host::HostRomFont[c * 8]; }

bool IsBlank(int c) {
    for (int row = 0; row < 8; ++row)
        if (Glyph(c)[row] != 0) return false;
    return true;
}

// How many of the 64 pixels differ between two glyphs.
int PixelDistance(int a, int b) {
    int distance = 0;
    // XOR leaves a 1 for each pixel that differs: 18h and 3Ch give 24h, a distance of 2.
    for (int row = 0; row < 8; ++row) distance += __builtin_popcount(Glyph(a)[row] ^ Glyph(b)[row]);
    return distance;
}

TEST(RomFont, NulAndSpaceAreBlank) {
    EXPECT_TRUE(IsBlank(0));
    EXPECT_TRUE(IsBlank(' '));
}

TEST(RomFont, EveryPrintableCharacterHasInk) {
    // Starts at 33 because the space, 32, must be blank.
    for (int c = 33; c <= 126; ++c) EXPECT_FALSE(IsBlank(c)) << "char " << c;
}

// The clear column is the gap between letters, as the cells themselves touch.
TEST(RomFont, PrintableGlyphsLeaveRightmostColumnClear) {
    for (int c = 32; c <= 126; ++c)
        for (int row = 0; row < 8; ++row) EXPECT_EQ(Glyph(c)[row] & 0x01, 0) << "char " << c << " row " << row;
}

// Starting b after a takes each pair once and never a glyph with itself.
TEST(RomFont, NoTwoPrintableGlyphsAreNearlyAlike) {
    for (int a = 33; a <= 126; ++a)
        for (int b = a + 1; b <= 126; ++b)
            EXPECT_GE(PixelDistance(a, b), 2) << "'" << char(a) << "' vs '" << char(b) << "'";
}

// Pairs that are easily confused must differ in 4 pixels, twice what any two glyphs need.
TEST(RomFont, LookalikesDifferClearly) {
    const char* pairs[] = {"O0", "Il", "I1", "l1", "I|", "l|", "1|", "!|", "S5", "B8", "Z2", "D0", "G6",
                           "oc", "gq", "gy", "()", "<(", ">)", "',", "`'", "-_", "uv", "nh", "UV"};
    for (const char* pair : pairs) EXPECT_GE(PixelDistance(pair[0], pair[1]), 4) << pair;
}

TEST(RomFont, CapitalsAndDigitsSitOnTheCapHeight) {
    for (int c = 0; c < 128; ++c) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) continue;
        EXPECT_NE(Glyph(c)[0], 0) << char(c) << " should reach the top row";
        EXPECT_EQ(Glyph(c)[7], 0) << char(c) << " should not descend";
    }
}

TEST(RomFont, LowercaseKeepsXHeightAndDescenders) {
    for (const char* c = "acemnorsuvwxz"; *c; ++c) {
        // The OR is zero only when both top rows are empty.
        EXPECT_EQ(Glyph(*c)[0] | Glyph(*c)[1], 0) << *c << " should stay below the x-height";
        EXPECT_EQ(Glyph(*c)[7], 0) << *c << " should not descend";
    }
    for (const char* c = "gjpqy"; *c; ++c) EXPECT_NE(Glyph(*c)[7], 0) << *c << " should descend";
    for (const char* c = "bdhkl"; *c; ++c) EXPECT_NE(Glyph(*c)[0], 0) << *c << " should ascend";
}

}  // namespace
