// The mode-13h plane as braille cells, xterm's colours, and the painter's
// bytes as a terminal takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "platform/displays/terminal/terminal_picture.h"

namespace {

using host::BrailleCell;
using host::ColourDepth;
using host::kCellColumns;
using host::kCellRows;
using host::kCells;
using host::TerminalSize;

// ---- The plane as braille cells ----------------------------------------------

struct Pixel {
    // x runs from 0 to 319 and y from 0 to 199. The test stores at y * 320 + x without a check, so
    // a pixel outside these ranges would land in another line or beyond the plane.
    int x, y;
    // The palette index. Whether a dot is lit hangs on this being other than 0, not on the colour
    // behind it: index 9 with no palette entry is black and still gives dot 0x01.
    uint8_t index;
};
struct DacEntry {
    // Expected colours are these widened to 8 bits with the top two bits repeated at the bottom:
    // 63 becomes 255, 32 becomes 128 + 2 = 130, and 1 becomes 4.
    uint8_t index, r, g, b;  // 6 bits a component
};
struct ExpectedCell {
    // A cell covers 4 by 8 pixels, so pixel x, y falls into column x / 4 and row y / 8, which
    // gives 80 columns and 25 rows.
    int column, row;
    uint8_t dots;
    uint8_t r, g, b;  // 8 bits a component
};
struct PlaneCase {
    const char* name;
    std::vector<Pixel> pixels;
    std::vector<DacEntry> dac;
    std::vector<ExpectedCell> cells;  // every other cell is blank
};

// To work out a row, take pixel (89, 10). 89 / 4 is column 22 with 1 left over, the left dots; 10
// / 8 is row 1 with 2 left over, the second pair of lines, so dot 2, bit 0x02. A remainder of 3
// across means the right dots, and 0 or 2 means no dot at all. In the luma case green 20 beats
// blue 63, as green weighs about five times as much as blue.
const PlaneCase kPlaneCases[] = {
    {"dot on its even line", {{1, 0, 5}}, {{5, 63, 0, 0}}, {{0, 0, 0x01, 255, 0, 0}}},
    {"dot on its odd line", {{1, 1, 5}}, {{5, 63, 0, 0}}, {{0, 0, 0x01, 255, 0, 0}}},
    {"even columns are off the lattice", {{0, 0, 5}, {2, 1, 5}, {318, 199, 5}}, {{5, 63, 0, 0}}, {}},
    {"left column top to bottom", {{1, 2, 1}, {1, 4, 1}, {1, 7, 1}}, {{1, 0, 0, 63}}, {{0, 0, 0x46, 0, 0, 255}}},
    {"right column top to bottom",
     {{3, 1, 1}, {3, 2, 1}, {3, 5, 1}, {3, 6, 1}},
     {{1, 0, 0, 63}},
     {{0, 0, 0xB8, 0, 0, 255}}},
    {"a full cell",
     {{1, 0, 1}, {1, 2, 1}, {1, 4, 1}, {1, 6, 1}, {3, 0, 1}, {3, 2, 1}, {3, 4, 1}, {3, 6, 1}},
     {{1, 21, 42, 63}},
     {{0, 0, 0xFF, 85, 170, 255}}},
    {"bottom right corner", {{319, 199, 7}}, {{7, 1, 2, 3}}, {{79, 24, 0x80, 4, 8, 12}}},
    {"the emblem's first line", {{89, 10, 3}}, {{3, 32, 32, 32}}, {{22, 1, 0x02, 130, 130, 130}}},
    {"the scroller's last line", {{201, 197, 3}}, {{3, 32, 32, 32}}, {{50, 24, 0x04, 130, 130, 130}}},
    {"a dot with a black colour is still lit", {{1, 0, 9}}, {}, {{0, 0, 0x01, 0, 0, 0}}},
    {"brightest by luma, not by the sum",
     {{1, 0, 1}, {3, 0, 2}},
     {{1, 0, 0, 63}, {2, 0, 20, 0}},
     {{0, 0, 0x09, 0, 81, 0}}},
    {"brightest is the last in the cell",
     {{1, 0, 1}, {3, 6, 2}},
     {{1, 10, 10, 10}, {2, 40, 40, 40}},
     {{0, 0, 0x81, 162, 162, 162}}},
    {"the brighter of a dot's two lines, below",
     {{1, 0, 1}, {1, 1, 2}},
     {{1, 10, 10, 10}, {2, 40, 40, 40}},
     {{0, 0, 0x01, 162, 162, 162}}},
    {"the brighter of a dot's two lines, above",
     {{1, 0, 2}, {1, 1, 1}},
     {{1, 10, 10, 10}, {2, 40, 40, 40}},
     {{0, 0, 0x01, 162, 162, 162}}},
    {"cells apart keep their own colours",
     {{1, 0, 1}, {5, 8, 2}},
     {{1, 63, 0, 0}, {2, 0, 63, 0}},
     {{0, 0, 0x01, 255, 0, 0}, {1, 1, 0x01, 0, 255, 0}}},
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of PlaneCase.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const PlaneCase& c, std::ostream* out) { *out << c.name; }

class PlaneTable : public testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneTable, GivesTheBrailleCells) {
    const PlaneCase& c = GetParam();
    static uint8_t plane[host::kPlaneBytes];
    static uint8_t dac[256][3];
    // Both arrays are static and so outlive one parameter. Without the clearing, pixels and
    // colours of the case before would show up in this one.
    std::memset(plane, 0, sizeof plane);
    std::memset(dac, 0, sizeof dac);
    for (const Pixel& p : c.pixels) plane[p.y * 320 + p.x] = p.index;
    for (const DacEntry& e : c.dac) {
        dac[e.index][0] = e.r;
        dac[e.index][1] = e.g;
        dac[e.index][2] = e.b;
    }
    BrailleCell cells[kCells];
    host::PlaneToBraille(plane, dac, cells);
    // Marks the cells the case names, so that the last loop can hold all the others to being
    // blank.
    std::vector<bool> expected_at(kCells, false);
    for (const ExpectedCell& e : c.cells) {
        const BrailleCell& cell = cells[e.row * kCellColumns + e.column];
        expected_at[e.row * kCellColumns + e.column] = true;
        // The casts to int make a failure print numbers; GoogleTest would show a uint8_t as a
        // character too.
        EXPECT_EQ(int(cell.dots), int(e.dots)) << "cell " << e.column << "," << e.row;
        EXPECT_EQ(int(cell.rgb[0]), int(e.r)) << "cell " << e.column << "," << e.row;
        EXPECT_EQ(int(cell.rgb[1]), int(e.g)) << "cell " << e.column << "," << e.row;
        EXPECT_EQ(int(cell.rgb[2]), int(e.b)) << "cell " << e.column << "," << e.row;
    }
    for (int k = 0; k < kCells; ++k) {
        if (expected_at[k]) continue;
        EXPECT_EQ(int(cells[k].dots), 0) << "cell " << k % kCellColumns << "," << k / kCellColumns;
        // The OR is 0 just when all three components are. A blank cell must therefore be black as
        // well as without dots, which leaves one form of blank to compare against.
        EXPECT_EQ(cells[k].rgb[0] | cells[k].rgb[1] | cells[k].rgb[2], 0);
    }
}

std::string Named(const char* text) {
    std::string name;
    // GoogleTest takes letters, digits and underscores in a parameter's name, so commas, spaces
    // and apostrophes turn into underscores: "a dot's" becomes "a_dot_s". Two cases must still
    // differ after this, as names may not repeat. The cast is needed because isalnum is undefined
    // for a negative char.
    for (const char* p = text; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Plane, PlaneTable, testing::ValuesIn(kPlaneCases),
                         [](const testing::TestParamInfo<PlaneCase>& info) { return Named(info.param.name); });

TEST(Braille, BitsFollowTheUnicodeDotNumbers) {
    // Dots 1, 2, 3, 7 down the left, 4, 5, 6, 8 down the right.
    const int kDot[2][4] = {{1, 2, 3, 7}, {4, 5, 6, 8}};
    // The bottom row breaks the simple count. Going down the left gives bits 0, 1, 2 and then 6,
    // going down the right 3, 4, 5 and then 7, so a formula such as dy + 3 * dx holds for the
    // upper three rows alone.
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy) EXPECT_EQ(host::BrailleBit(dx, dy), 1 << (kDot[dx][dy] - 1));
}

TEST(Braille, Utf8OfTheCodePoints) {
    // The dots are added to U+2800 and spread over the last two bytes: the top two bits go into
    // the second, the lower six into the third. 0x41 has 1 on top and 1 below, which gives A1 and
    // 81 after E2.
    EXPECT_EQ(host::BrailleUtf8(0x00), "\xE2\xA0\x80");  // U+2800
    EXPECT_EQ(host::BrailleUtf8(0x41), "\xE2\xA1\x81");  // U+2841
    EXPECT_EQ(host::BrailleUtf8(0x3F), "\xE2\xA0\xBF");  // U+283F
    EXPECT_EQ(host::BrailleUtf8(0xFF), "\xE2\xA3\xBF");  // U+28FF
}

// ---- Colours ------------------------------------------------------------------

struct NearestCase {
    uint8_t r, g, b;
    // From 16 to 255. The sixteen colours below are left out because users can set them to
    // anything in their terminal.
    int index;
};
// The nearest colour can lie in the grey ramp even for a tinted one. For {40, 0, 0} the squared
// distance to grey 233 (18, 18, 18) is 484 + 324 + 324 = 1132, against 1600 to black and 3025 to
// the darkest red of the cube (95, 0, 0). A search that looks at greys just for equal components
// would fail here.
const NearestCase kNearestCases[] = {
    {0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 196},     {0, 255, 0, 46},
    {0, 0, 255, 21},      {95, 135, 175, 67},   {215, 175, 0, 178},   {128, 128, 128, 244},
    {100, 100, 100, 241}, {8, 8, 8, 232},       {238, 238, 238, 255}, {40, 0, 0, 233},
    {0, 150, 150, 30},    {0, 81, 81, 23},      {250, 0, 250, 201},   {120, 0, 0, 88},
};

TEST(Xterm256, NearestOfTheFixedColours) {
    for (const NearestCase& c : kNearestCases) {
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        EXPECT_EQ(int(host::NearestXterm256(rgb)), c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(Xterm256, CubeAndGreyRamp) {
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    // The cube's index is 16 + 36 * r + 6 * g + b, each step from 0 to 5 standing for 0, 95, 135,
    // 175, 215 or 255. 67 - 16 = 51 is 36 + 12 + 3, so steps 1, 2, 3 and the colour 95, 135, 175.
    // From 232 on the greys are 8 + 10 * (index - 232), ending at 238.
    const Entry kEntries[] = {{16, 0, 0, 0},      {17, 0, 0, 95},       {22, 0, 95, 0}, {52, 95, 0, 0},
                              {67, 95, 135, 175}, {231, 255, 255, 255}, {232, 8, 8, 8}, {255, 238, 238, 238}};
    for (const Entry& e : kEntries) {
        uint8_t rgb[3];
        host::Xterm256Colour(uint8_t(e.index), rgb);
        EXPECT_EQ(rgb[0], e.r) << e.index;
        EXPECT_EQ(rgb[1], e.g) << e.index;
        EXPECT_EQ(rgb[2], e.b) << e.index;
    }
}

// The null pointer stands for a variable that is not set. It and the empty or unknown texts fall
// back to 256 colours rather than to none.
TEST(ColourDepth, FromColorterm) {
    EXPECT_EQ(host::ColourDepthFor("truecolor"), ColourDepth::kTrueColour);
    EXPECT_EQ(host::ColourDepthFor("24bit"), ColourDepth::kTrueColour);
    EXPECT_EQ(host::ColourDepthFor(nullptr), ColourDepth::kXterm256);
    EXPECT_EQ(host::ColourDepthFor(""), ColourDepth::kXterm256);
    EXPECT_EQ(host::ColourDepthFor("yes"), ColourDepth::kXterm256);
    EXPECT_EQ(host::ColourDepthFor("TRUECOLOR "), ColourDepth::kXterm256);
}

// ---- Viewports ------------------------------------------------------------------

struct ViewportCase {
    int columns, rows;
    // In the order of the comparison below: the first picture column and row shown, how many of
    // each are shown, then the blank columns to the left and blank rows above.
    host::Viewport expected;
};
// Halves are rounded down. At 100x30 there are 20 columns and 5 rows to spare, so the picture
// starts 10 in and 2 down; at 81x26 the one spare column and row stay right and below. At 50
// columns the first 15 of the picture's 80 are cut. A size of 0x0 is treated as 1x1, so there is
// at least one cell to draw.
const ViewportCase kViewportCases[] = {
    {80, 25, {0, 0, 80, 25, 0, 0}},   {50, 15, {15, 5, 50, 15, 0, 0}}, {100, 30, {0, 0, 80, 25, 10, 2}},
    {79, 24, {0, 1, 79, 24, 0, 0}},   {81, 26, {0, 0, 80, 25, 0, 0}},  {1, 1, {39, 23, 1, 1, 0, 0}},
    {40, 60, {20, 0, 40, 25, 0, 17}}, {0, 0, {39, 23, 1, 1, 0, 0}},
};

TEST(Viewport, MiddlePartOrMiddleOfTheTerminal) {
    for (const ViewportCase& c : kViewportCases) {
        const host::Viewport v = host::ViewportFor(TerminalSize{c.columns, c.rows});
        const host::Viewport& e = c.expected;
        // Comparing tuples checks all six numbers in one go. The list of rows shown is not among
        // them; the table of short terminals below covers it.
        EXPECT_EQ(std::make_tuple(v.first_column, v.first_row, v.columns, v.rows, v.left, v.top),
                  std::make_tuple(e.first_column, e.first_row, e.columns, e.rows, e.left, e.top))
            << c.columns << "x" << c.rows;
    }
}

// A terminal short of rows first drops the two rows nothing is drawn in: the
// top one, then the one between the emblem (rows 1..20) and the scroller
// (22..24 in braille, the four 2x2 rows 22..25 in ASCII); then the emblem's
// top and bottom rows, keeping the scroller's message; the scroller's own
// only where it alone does not fit.
struct RowsCase {
    int rows;
    // A list and not a first and last row, because the rows shown can have a gap where the blank
    // one was dropped.
    std::vector<int> shown;  // picture rows, top down
    host::Glyphs glyphs = host::Glyphs::kBraille;
};
// Both ends are included: Rows(22, 24) is three rows.
std::vector<int> Rows(int first, int last) {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) rows.push_back(r);
    return rows;
}
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Take 20 rows of braille. Without blank rows 0 and 21 there are 23, three too many, and the
// emblem gives them up from its bottom and top in turn: 20, 1, 19. That leaves 2 to 18 and the
// scroller's 22 to 24. At 15 rows eight go, four from each end, leaving 5 to 16. The ASCII picture
// has 26 rows, so its losses start one terminal row earlier.
const RowsCase kRowsCases[] = {
    {26, Rows(0, 24)},
    {25, Rows(0, 24)},
    {24, Rows(1, 24)},
    {23, Join(Rows(1, 20), Rows(22, 24))},
    {22, Join(Rows(1, 19), Rows(22, 24))},
    {20, Join(Rows(2, 18), Rows(22, 24))},
    {15, Join(Rows(5, 16), Rows(22, 24))},
    {3, Rows(22, 24)},
    {2, Rows(22, 23)},
    {1, {23}},
    {27, Rows(0, 25), host::Glyphs::kAscii},
    {26, Rows(0, 25), host::Glyphs::kAscii},
    {25, Rows(1, 25), host::Glyphs::kAscii},
    {24, Join(Rows(1, 20), Rows(22, 25)), host::Glyphs::kAscii},
    {20, Join(Rows(3, 18), Rows(22, 25)), host::Glyphs::kAscii},
    {4, Rows(22, 25), host::Glyphs::kAscii},
};

TEST(Viewport, ShortTerminalsDropTheBlankRowsFirst) {
    for (const RowsCase& c : kRowsCases) {
        const host::Viewport v = host::ViewportFor(TerminalSize{80, c.rows}, c.glyphs);
        std::vector<int> shown(v.picture_rows, v.picture_rows + v.rows);
        EXPECT_EQ(shown, c.shown) << "80x" << c.rows << (c.glyphs == host::Glyphs::kAscii ? " ascii" : "");
        // front() needs at least one row, which holds because even the smallest terminal is given
        // one.
        EXPECT_EQ(v.first_row, shown.front());
    }
}

// ---- What the environment says ---------------------------------------------------

struct StyleCase {
    const char* name;
    // Filled in by position: COLORTERM, NO_COLOR, TERM, LC_ALL, LC_CTYPE, LANG, then what the
    // database says. The first six are all plain text pointers, so if their order in the struct
    // changed, this table would still compile and mean something else.
    host::TerminalEnvironment environment;
    ColourDepth depth;
    host::Glyphs glyphs;
};
const char* const kUtf8 = "en_US.UTF-8";
// Colours and glyphs are decided apart from each other. For colours NO_COLOR comes first, then
// COLORTERM, then the database; for glyphs the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty must name UTF-8, and the Linux console gets ASCII even then. Capabilities left as {}
// stand for a terminal the database does not know.
const StyleCase kStyleCases[] = {
    {"utf-8 locale, truecolor",
     {"truecolor", nullptr, "xterm-256color", nullptr, nullptr, kUtf8, {}},
     ColourDepth::kTrueColour,
     host::Glyphs::kBraille},
    {"c.utf8 in lower case",
     {nullptr, nullptr, "xterm", nullptr, nullptr, "C.utf8", {}},
     ColourDepth::kXterm256,
     host::Glyphs::kBraille},
    {"lang=c",
     {"truecolor", nullptr, "xterm", nullptr, nullptr, "C", {}},
     ColourDepth::kTrueColour,
     host::Glyphs::kAscii},
    {"no locale at all is c",
     {nullptr, nullptr, "xterm", nullptr, nullptr, nullptr, {}},
     ColourDepth::kXterm256,
     host::Glyphs::kAscii},
    {"latin-1 locale",
     {nullptr, nullptr, "xterm", nullptr, nullptr, "de_DE.ISO-8859-1", {}},
     ColourDepth::kXterm256,
     host::Glyphs::kAscii},
    {"lc_all before lang",
     {nullptr, nullptr, "xterm", "C", nullptr, kUtf8, {}},
     ColourDepth::kXterm256,
     host::Glyphs::kAscii},
    {"lc_ctype before lang",
     {nullptr, nullptr, "xterm", nullptr, kUtf8, "C", {}},
     ColourDepth::kXterm256,
     host::Glyphs::kBraille},
    {"an empty lc_all does not count",
     {nullptr, nullptr, "xterm", "", nullptr, kUtf8, {}},
     ColourDepth::kXterm256,
     host::Glyphs::kBraille},
    {"linux console has no braille",
     {nullptr, nullptr, "linux", nullptr, nullptr, kUtf8, {}},
     ColourDepth::kXterm256,
     host::Glyphs::kAscii},
    {"no_color", {"truecolor", "1", "xterm", nullptr, nullptr, kUtf8, {}}, ColourDepth::kNone, host::Glyphs::kBraille},
    {"an empty no_color does not count",
     {"truecolor", "", "xterm", nullptr, nullptr, kUtf8, {}},
     ColourDepth::kTrueColour,
     host::Glyphs::kBraille},
    // What the terminal database says, where it knows the terminal.
    {"xterm has 8 colours",
     {nullptr, nullptr, "xterm", nullptr, nullptr, kUtf8, {true, 8, false, true, true, true}},
     ColourDepth::kAnsi8,
     host::Glyphs::kBraille},
    {"tmux-256color has 256",
     {nullptr, nullptr, "tmux-256color", nullptr, nullptr, kUtf8, {true, 256, false, true, true, true}},
     ColourDepth::kXterm256,
     host::Glyphs::kBraille},
    {"a vt100 has none",
     {nullptr, nullptr, "vt100", nullptr, nullptr, kUtf8, {true, 0, false, false, false, true}},
     ColourDepth::kNone,
     host::Glyphs::kBraille},
    {"the linux console has 8 and no braille",
     {nullptr, nullptr, "linux", nullptr, nullptr, kUtf8, {true, 8, false, false, true, true}},
     ColourDepth::kAnsi8,
     host::Glyphs::kAscii},
    {"direct colour in the database",
     {nullptr, nullptr, "xterm-direct", nullptr, nullptr, kUtf8, {true, 1 << 24, true, true, true, true}},
     ColourDepth::kTrueColour,
     host::Glyphs::kBraille},
    {"colorterm before the database",
     {"truecolor", nullptr, "xterm", nullptr, nullptr, kUtf8, {true, 8, false, true, true, true}},
     ColourDepth::kTrueColour,
     host::Glyphs::kBraille},
    {"no_color before the database",
     {nullptr, "1", "xterm-256color", nullptr, nullptr, kUtf8, {true, 256, false, true, true, true}},
     ColourDepth::kNone,
     host::Glyphs::kBraille},
};

TEST(TerminalStyle, FromTheEnvironment) {
    for (const StyleCase& c : kStyleCases) {
        const host::TerminalStyle style = host::TerminalStyleFor(c.environment);
        EXPECT_EQ(style.depth, c.depth) << c.name;
        EXPECT_EQ(style.glyphs, c.glyphs) << c.name;
    }
}

// The terminal database as Debian's ncurses-base has it, for the terminals
// the terminal display meets most.
TEST(TerminalStyle, WhatTheDatabaseSays) {
    struct Case {
        const char* term;
        bool known;
        int colours;
        bool alternate_screen, cursor_hiding, cursor_addressing;
    };
    // These rows are read from the terminal database of the machine the test runs on, so they
    // depend on what is installed there. A name that is not found gives 256 colours and every
    // ability, so that a terminal missing from the database is still drawn on.
    const Case kCases[] = {
        {"xterm-256color", true, 256, true, true, true},
        {"xterm", true, 8, true, true, true},
        {"linux", true, 8, false, true, true},
        {"vt100", true, 0, false, false, true},
        {"dumb", true, 0, false, false, false},
        {"no-such-terminal-anywhere", false, 256, true, true, true},
        {"", false, 256, true, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.term);
        const host::TerminalCapabilities got = host::TerminfoCapabilities(c.term);
        EXPECT_EQ(got.known, c.known);
        EXPECT_EQ(got.colours, c.colours);
        // Checked outside the table, as no terminal listed here has direct colour.
        EXPECT_FALSE(got.direct_colour);
        EXPECT_EQ(got.alternate_screen, c.alternate_screen);
        EXPECT_EQ(got.cursor_hiding, c.cursor_hiding);
        EXPECT_EQ(got.cursor_addressing, c.cursor_addressing);
    }
}

// With eight colours a dot keeps its hue, however dark, and never goes black.
TEST(TerminalStyle, EightColoursKeepTheHue) {
    struct Case {
        uint8_t rgb[3];
        uint8_t index;
    };
    // The index adds 1 for red, 2 for green and 4 for blue. Every row agrees with counting the
    // components that are at least half of the largest: in {20, 60, 120} green just reaches half
    // of 120, so 2 + 4 = 6, while in {120, 20, 30} neither of the others does and it stays 1.
    // Black has three equal components and so comes out as 7, white, which keeps its dots visible.
    const Case kCases[] = {
        {{255, 0, 0}, 1}, {{40, 0, 60}, 5},   {{0, 8, 0}, 2},     {{200, 190, 10}, 3},  {{10, 10, 12}, 7},
        {{0, 0, 0}, 7},   {{20, 60, 120}, 6}, {{120, 20, 30}, 1}, {{255, 255, 255}, 7}, {{0, 100, 100}, 6},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(int(host::NearestAnsi8(c.rgb)), int(c.index))
            << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
}

// The number of dots decides and not their place: 0x01 and 0x80 have one each and share a
// character. 0x0F has four dots, 0x7F seven.
TEST(AsciiShade, DarkerForMoreDots) {
    EXPECT_EQ(host::AsciiShade(0x00), ' ');
    EXPECT_EQ(host::AsciiShade(0x01), '.');
    EXPECT_EQ(host::AsciiShade(0x80), '.');
    EXPECT_EQ(host::AsciiShade(0x03), ':');
    EXPECT_EQ(host::AsciiShade(0x0F), '=');
    EXPECT_EQ(host::AsciiShade(0x7F), '#');
    EXPECT_EQ(host::AsciiShade(0xFF), '@');
}

// ---- The painter's bytes ----------------------------------------------------------

// A terminal screen that takes only what the painter should send: cursor
// moves within the screen, SGR colours, a full clear, spaces and braille.
// It never lets a character rely on the terminal's own line wrap.
class FakeTerminal {
public:
    struct Cell {
        uint32_t code = 'X';  // what a screen not yet cleared shows
        // A word no real colour is spelled with, so a cell that was neither written nor cleared
        // cannot pass for a correct one.
        std::string fg = "junk", bg = "junk";
    };

    // The marks in written_ get their size in Take, so Written must not be asked before the first
    // Take.
    FakeTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(size_t(columns * rows)) {}

    void Take(const std::string& bytes) {
        // The marks start afresh with each call and so tell what the latest bytes wrote. The
        // cells, the cursor and the colours carry over, which lets a second paint be checked on
        // top of the first. A sequence or character must be whole within one call.
        written_.assign(cells_.size(), false);
        size_t i = 0;
        while (i < bytes.size()) {
            const uint8_t b = uint8_t(bytes[i]);
            if (b == 0x1B) {
                i = Sequence(bytes, i);
            } else if (b >= 0x20 && b < 0x7F) {
                Put(b);
                ++i;
            } else if (b == 0xE2 && i + 2 < bytes.size() && (uint8_t(bytes[i + 1]) & 0xFC) == 0xA0 &&
                       (uint8_t(bytes[i + 2]) & 0xC0) == 0x80) {
                // Puts the code point together again: E2 A1 81 has 1 in the second byte and 1 in
                // the third, so 0x2800 + 0x40 + 1 = 0x2841. The test above lets A0 to A3 through
                // as second byte, which is just the braille block.
                Put(0x2800u + ((uint8_t(bytes[i + 1]) & 0x03u) << 6) + (uint8_t(bytes[i + 2]) & 0x3Fu));
                i += 3;
            } else {
                ADD_FAILURE() << "unexpected byte " << int(b) << " at " << i;
                // Gives up on the rest, since after a byte that is not understood there is no
                // telling where the next character starts. Line feeds and carriage returns end up
                // here too.
                return;
            }
        }
    }

    // The place is not checked, so callers keep to the size given at construction.
    const Cell& At(int row, int column) const { return cells_[size_t(row * columns_ + column)]; }
    bool Written(int row, int column) const { return written_[size_t(row * columns_ + column)]; }

private:
    // Returns the index just past the sequence that starts at i. Where the sequence cannot be read
    // it returns the end of the bytes, which ends the loop in Take after one failure.
    size_t Sequence(const std::string& bytes, size_t i) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
            ADD_FAILURE() << "an escape that is no CSI at " << i;
            return bytes.size();
        }
        size_t j = i + 2;
        // One parameter not given is the least a sequence has, and -1 marks it. The first digit
        // replaces the mark and later ones are appended in decimal, so "38" goes from -1 to 3 to
        // 38, and "6;21" ends as 6 and 21.
        std::vector<int> numbers(1, -1);
        while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
            if (bytes[j] == ';')
                numbers.push_back(-1);
            else
                numbers.back() = (numbers.back() < 0 ? 0 : numbers.back() * 10) + (bytes[j] - '0');
            ++j;
        }
        if (j >= bytes.size()) {
            ADD_FAILURE() << "a CSI cut short";
            return bytes.size();
        }
        const char final_byte = bytes[j];
        // Gives the k-th parameter, or the default of the sequence at hand where it was left out.
        auto number = [&](size_t k, int otherwise) {
            return k < numbers.size() && numbers[k] >= 0 ? numbers[k] : otherwise;
        };
        switch (final_byte) {
        case 'H': {
            // Terminals count rows and columns from 1: "\x1b[6;21H" goes to row 5, column 20 here.
            const int row = number(0, 1) - 1, column = number(1, 1) - 1;
            EXPECT_TRUE(row >= 0 && row < rows_ && column >= 0 && column < columns_)
                << "cursor to " << row << "," << column << " off a " << columns_ << "x" << rows_ << " screen";
            // A move off the screen has been reported by now. Pulling it back inside keeps the
            // next Put from writing outside the cells.
            row_ = std::max(0, std::min(row, rows_ - 1));
            column_ = std::max(0, std::min(column, columns_ - 1));
            wrap_pending_ = false;
            break;
        }
        case 'C': {
            // "\x1b[C" without a number moves by one.
            const int count = number(0, 1);
            EXPECT_LT(column_ + count, columns_) << "cursor forward off the screen";
            // After a character in the last column, terminals differ in where the cursor stands,
            // so a relative move from there is refused.
            EXPECT_FALSE(wrap_pending_) << "cursor forward from past the last column";
            column_ = std::min(column_ + count, columns_ - 1);  // as a terminal stops at the edge
            wrap_pending_ = false;
            break;
        }
        case 'J':
            EXPECT_EQ(number(0, 0), 2) << "only a full clear";
            // A clear fills the screen with the background in force, as xterm does. The painter
            // therefore has to set black before it clears, or the border around a small picture
            // would have the wrong background. Cursor and written marks stay as they are.
            for (Cell& cell : cells_) cell = Cell{' ', "", bg_};
            break;
        case 'm': Sgr(numbers); break;
        default: ADD_FAILURE() << "unexpected CSI final " << final_byte;
        }
        return j + 1;
    }

    void Sgr(const std::vector<int>& numbers) {
        for (size_t k = 0; k < numbers.size(); ++k) {
            // A parameter left out counts as 0, so a bare "\x1b[m" is a reset as well.
            const int n = numbers[k] < 0 ? 0 : numbers[k];
            if (n == 0) {
                fg_.clear();
                bg_.clear();
            } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
                (n < 40 ? fg_ : bg_) = std::to_string(n);
            } else if ((n == 38 || n == 48) && k + 1 < numbers.size()) {
                // Colours are kept as the text of their parameters, such as "5;21" or "2;0;0;252",
                // which is how InkOf and Black spell them. The eight basic ones are kept as their
                // number, "31" or "40".
                std::string colour = std::to_string(numbers[k + 1]);
                // Kind 2 is followed by red, green and blue, kind 5 by one index. Any other kind
                // gives 0 and fails on the next line.
                const size_t count = numbers[k + 1] == 2 ? 3 : numbers[k + 1] == 5 ? 1 : 0;
                ASSERT_GT(count, 0u) << "SGR " << n << " with kind " << numbers[k + 1];
                // k + 1 + count is the last parameter read below, so this keeps the loop inside
                // the list. In "38;5;21" that is index 2 of 3.
                ASSERT_LT(k + 1 + count, numbers.size() + 0) << "SGR colour cut short";
                for (size_t c = 0; c < count; ++c) colour += ";" + std::to_string(numbers[k + 2 + c]);
                (n == 38 ? fg_ : bg_) = colour;
                // Steps over the kind and its components; the loop's own step then lands on the
                // next attribute. In "38;5;21;48;5;16" this goes from 0 to 2, and then on to 3,
                // the 48.
                k += 1 + count;
            } else {
                ADD_FAILURE() << "unexpected SGR " << n;
            }
        }
    }

    void Put(uint32_t code) {
        EXPECT_FALSE(wrap_pending_) << "a character relying on the line wrap";
        Cell& cell = cells_[size_t(row_ * columns_ + column_)];
        // A space shows no foreground, so none is kept for it. The painter may then write blanks
        // in whatever ink is set, without a colour change first.
        cell = Cell{code, code == ' ' ? "" : fg_, bg_};
        written_[size_t(row_ * columns_ + column_)] = true;
        // In the last column the cursor stays put and a wrap is pending, as in a real terminal.
        // Only a move to a place clears that, and a character written before such a move is a
        // failure.
        if (column_ + 1 < columns_)
            ++column_;
        else
            wrap_pending_ = true;
    }

    int columns_, rows_;
    std::vector<Cell> cells_;
    std::vector<bool> written_;
    int row_ = 0, column_ = 0;
    bool wrap_pending_ = false;
    std::string fg_, bg_;
};

// A picture of runs of a few colours, with blank cells between.
std::vector<BrailleCell> Picture(uint32_t seed) {
    static const uint8_t kColours[4][3] = {{255, 0, 0}, {0, 130, 130}, {12, 34, 56}, {250, 250, 250}};
    std::vector<BrailleCell> cells(kCells);
    uint32_t state = seed;
    for (BrailleCell& cell : cells) {
        // Plain 32-bit arithmetic that wraps around, so a seed gives the same picture on every
        // machine and a failure can be repeated.
        state = state * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so they are dropped.
        const uint32_t bits = state >> 8;
        if (bits % 3 == 0) continue;
        // From 1 to 255 and never 0: a cell that is given a colour has at least one dot, and the
        // third or so skipped above stay blank and black.
        cell.dots = uint8_t(1 + (bits >> 4) % 255);
        std::memcpy(cell.rgb, kColours[(bits >> 12) % 4], 3);
    }
    return cells;
}

// About one cell in eight changed: its dots, its colour, or both, or made blank.
std::vector<BrailleCell> Changed(std::vector<BrailleCell> cells) {
    for (int k = 3; k < kCells; k += 8) {
        BrailleCell& cell = cells[k];
        // The four kinds of change take turns. The loop visits columns 3, 11, 19 and so on to 75
        // of each row, 250 of the 2000 cells.
        switch (k / 8 % 4) {
        case 0: cell.dots = uint8_t(cell.dots ^ 0x5A); break;
        case 1:
            cell.rgb[1] = uint8_t(cell.rgb[1] + 100);
            // A colour shows through dots alone, so a blank cell gets one here; otherwise this
            // change could not be seen.
            if (!cell.dots) cell.dots = 1;
            break;
        case 2: cell = BrailleCell{}; break;
        case 3:
            cell.dots = 0xFF;
            cell.rgb[2] = 200;
            break;
        }
        // The XOR above can take away the last dot, as it does for 0x5A. Blanking the colour too
        // keeps to the rule that a cell without dots is black.
        if (!cell.dots) std::memset(cell.rgb, 0, 3);
    }
    return cells;
}

// The colour as FakeTerminal stores it once the painter has sent it. For {0, 0, 250} it is "5;21"
// with 256 colours, "34" with eight and "2;0;0;250" in true colour.
std::string InkOf(const BrailleCell& cell, ColourDepth depth) {
    if (depth == ColourDepth::kNone) return "";
    if (depth == ColourDepth::kXterm256) return "5;" + std::to_string(host::NearestXterm256(cell.rgb));
    if (depth == ColourDepth::kAnsi8) return std::to_string(30 + host::NearestAnsi8(cell.rgb));
    return "2;" + std::to_string(cell.rgb[0]) + ";" + std::to_string(cell.rgb[1]) + ";" + std::to_string(cell.rgb[2]);
}

std::string Black(ColourDepth depth) {
    // The background in the same spelling. With 256 colours it is 16, the cube's black, and not 0,
    // which a user's theme may have changed. Without colours it stays the terminal's own, an empty
    // text.
    return depth == ColourDepth::kXterm256     ? "5;16"
           : depth == ColourDepth::kTrueColour ? "2;0;0;0"
           : depth == ColourDepth::kAnsi8      ? "40"
                                               : "";
}

// The screen shows the picture's viewport and black blanks elsewhere.
void ExpectShows(const FakeTerminal& screen, TerminalSize size, const std::vector<BrailleCell>& cells,
                 ColourDepth depth, host::Glyphs glyphs = host::Glyphs::kBraille) {
    const host::Viewport v = host::ViewportFor(size, glyphs);
    host::PictureRow layout[host::kMaxPictureRows];
    host::PictureRows(glyphs, layout);
    int mismatches = 0;
    // Stops after five wrong cells, so that one slip in the painter does not print a failure for
    // each cell of the screen.
    for (int row = 0; row < size.rows && mismatches < 5; ++row) {
        for (int column = 0; column < size.columns && mismatches < 5; ++column) {
            const FakeTerminal::Cell& shown = screen.At(row, column);
            const bool inside = row >= v.top && row < v.top + v.rows && column >= v.left && column < v.left + v.columns;
            // Rows go through the viewport's list, because a short terminal leaves some out;
            // columns are in one piece, so a shift is enough. At 100x30, screen column 10 is
            // picture column 0. Outside the viewport neither number is used.
            const int r = inside ? v.picture_rows[row - v.top] : 0, c = column - v.left + v.first_column;
            const BrailleCell want = inside ? host::PictureCell(cells.data(), layout[r], c) : BrailleCell{};
            // A cell without dots has to be a space and not the empty braille character U+2800. In
            // ASCII, rows that hold two dot rows are drawn by shape, the others by how many dots
            // they have.
            const uint32_t code = !want.dots                         ? uint32_t(' ')
                                  : glyphs == host::Glyphs::kBraille ? 0x2800u + want.dots
                                  : layout[r].dot_rows == 2          ? uint32_t(host::AsciiShape(want.dots))
                                                                     : uint32_t(host::AsciiShade(want.dots));
            const std::string fg = want.dots ? InkOf(want, depth) : "";
            if (shown.code != code || shown.fg != fg || shown.bg != Black(depth)) {
                ++mismatches;
                ADD_FAILURE() << "at " << column << "," << row << ": shows " << shown.code << " fg " << shown.fg
                              << " bg " << shown.bg << ", wanted " << code << " fg " << fg;
            }
        }
    }
}

class Painting : public testing::TestWithParam<std::tuple<TerminalSize, ColourDepth>> {};

TEST_P(Painting, FirstPaintClearsAndWritesEveryCell) {
    const auto [size, depth] = GetParam();
    host::TerminalPainter painter(depth);
    painter.Reset(size);
    FakeTerminal screen(size.columns, size.rows);
    const std::vector<BrailleCell> picture = Picture(7);
    std::string out;
    painter.Paint(picture.data(), &out);
    // The clear is what removes the X cells around a picture smaller than the terminal, as at
    // 100x30.
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    screen.Take(out);
    ExpectShows(screen, size, picture, depth);
}

TEST_P(Painting, ThenOnlyTheChangedCells) {
    const auto [size, depth] = GetParam();
    host::TerminalPainter painter(depth);
    painter.Reset(size);
    FakeTerminal screen(size.columns, size.rows);
    const std::vector<BrailleCell> first = Picture(11), second = Changed(first);
    std::string full, diff, again;
    painter.Paint(first.data(), &full);
    screen.Take(full);
    painter.Paint(second.data(), &diff);
    screen.Take(diff);
    ExpectShows(screen, size, second, depth);
    EXPECT_EQ(diff.find("\x1b[2J"), std::string::npos);
    // The bound is loose on purpose: it tells a partial paint from a full one without fixing the
    // number of bytes.
    EXPECT_LT(diff.size(), full.size() / 2);
    // Every changed cell written; no unchanged cell with dots written again
    // (blank ones may be, as a cheaper way past them).
    const host::Viewport v = painter.viewport();
    for (int r = 0; r < v.rows; ++r) {
        for (int c = 0; c < v.columns; ++c) {
            // The painter draws braille here, where a picture row is a row of cells, so the
            // viewport's row number leads straight to the cell.
            const int k = v.picture_rows[r] * kCellColumns + v.first_column + c;
            // Colours are compared as they would be sent. Two that become the same xterm colour,
            // or any two without colours, are no change, and a blank cell's colour does not count.
            const bool changed = first[k].dots != second[k].dots ||
                                 (second[k].dots && InkOf(first[k], depth) != InkOf(second[k], depth));
            const bool written = screen.Written(v.top + r, v.left + c);
            if (changed) {
                EXPECT_TRUE(written) << "changed cell " << c << "," << r << " not written";
            } else if (second[k].dots) {
                EXPECT_FALSE(written) << "unchanged cell " << c << "," << r << " written";
            }
        }
    }
    painter.Paint(second.data(), &again);
    // The painter has to remember what it last painted, so the same cells again cost no bytes.
    EXPECT_EQ(again, "") << "the same picture again";
}

TEST_P(Painting, ResetRepaintsEverythingAtTheNewSize) {
    const auto [size, depth] = GetParam();
    host::TerminalPainter painter(depth);
    painter.Reset(TerminalSize{80, 25});
    const std::vector<BrailleCell> first = Picture(3), second = Changed(first);
    std::string out;
    painter.Paint(first.data(), &out);
    // The resized terminal's screen is left as it may be: not to be trusted.
    FakeTerminal screen(size.columns, size.rows);
    // Reset has to make the painter forget the first picture. If it still sent a difference, the
    // unchanged cells would stay X on the new screen, and ExpectShows would find them.
    painter.Reset(size);
    out.clear();
    painter.Paint(second.data(), &out);
    screen.Take(out);
    ExpectShows(screen, size, second, depth);
}

INSTANTIATE_TEST_SUITE_P(SizesAndDepths, Painting,
                         testing::Combine(testing::Values(TerminalSize{80, 25}, TerminalSize{50, 15},
                                                          TerminalSize{100, 30}, TerminalSize{79, 24},
                                                          TerminalSize{3, 2}),
                                          testing::Values(ColourDepth::kTrueColour, ColourDepth::kXterm256,
                                                          ColourDepth::kAnsi8, ColourDepth::kNone)),
                         [](const testing::TestParamInfo<std::tuple<TerminalSize, ColourDepth>>& info) {
                             const TerminalSize size = std::get<0>(info.param);
                             const ColourDepth depth = std::get<1>(info.param);
                             // Each pair of size and depth needs a name of its own, such as
                             // "100x30_ansi8".
                             return std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                                    (depth == ColourDepth::kTrueColour ? "_truecolour"
                                     : depth == ColourDepth::kXterm256 ? "_xterm256"
                                     : depth == ColourDepth::kAnsi8    ? "_ansi8"
                                                                       : "_no_colour");
                         });

// Without colours not one colour sequence, and a cell whose colour alone
// changes is not written again; with ASCII shades not one byte beyond ASCII.
TEST(Painter, NoColourAndAsciiSendOnlyWhatTheTerminalHas) {
    struct Case {
        ColourDepth depth;
        host::Glyphs glyphs;
    };
    const Case kCases[] = {{ColourDepth::kNone, host::Glyphs::kBraille},
                           {ColourDepth::kTrueColour, host::Glyphs::kAscii},
                           {ColourDepth::kNone, host::Glyphs::kAscii}};
    const TerminalSize size{80, 25};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.depth) * 10 + int(c.glyphs));
        host::TerminalPainter painter(c.depth, c.glyphs);
        painter.Reset(size);
        FakeTerminal screen(size.columns, size.rows);
        const std::vector<BrailleCell> first = Picture(5), second = Changed(first);
        std::string out, all;
        painter.Paint(first.data(), &out);
        all += out;
        screen.Take(out);
        out.clear();
        painter.Paint(second.data(), &out);
        all += out;
        screen.Take(out);
        ExpectShows(screen, size, second, c.depth, c.glyphs);
        if (c.depth == ColourDepth::kNone) {
            // These two find foregrounds and backgrounds of 256 or true colours. A cursor move
            // cannot be mistaken for one, since the number before its semicolon is a row of at
            // most 25. The eight basic colours would be caught by ExpectShows, which wants no
            // colour at all.
            EXPECT_EQ(all.find("38;"), std::string::npos);
            EXPECT_EQ(all.find("48;"), std::string::npos);
        }
        if (c.glyphs == host::Glyphs::kAscii) {
            // The cast matters where char is signed: 0xE2 would be negative there and pass as less
            // than 0x80.
            EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](char b) { return uint8_t(b) < 0x80; }));
        }
    }
    std::vector<BrailleCell> red(kCells), blue(kCells);
    red[0] = BrailleCell{0x0F, {255, 0, 0}};
    blue[0] = BrailleCell{0x0F, {0, 0, 255}};
    host::TerminalPainter painter(ColourDepth::kNone);
    painter.Reset(size);
    std::string out;
    painter.Paint(red.data(), &out);
    out.clear();
    painter.Paint(blue.data(), &out);
    EXPECT_EQ(out, "") << "only the colour changed";
}

TEST(Painter, ColoursThatLookTheSameAreNotWrittenAgain) {
    std::vector<BrailleCell> first(kCells), second(kCells);
    first[0] = BrailleCell{0x0F, {0, 0, 250}};
    second[0] = BrailleCell{0x0F, {0, 0, 252}};  // the same xterm colour, 21
    first[1] = BrailleCell{0x00, {}};
    // Were the colour of a cell without dots looked at, the exact bytes expected below would have
    // a second cell in them.
    second[1] = BrailleCell{0x00, {9, 9, 9}};  // no dots: nothing to colour
    struct Case {
        ColourDepth depth;
        bool writes;
    };
    const Case kCases[] = {{ColourDepth::kXterm256, false}, {ColourDepth::kTrueColour, true}};
    for (const Case& c : kCases) {
        host::TerminalPainter painter(c.depth);
        painter.Reset(TerminalSize{});
        std::string out;
        painter.Paint(first.data(), &out);
        out.clear();
        painter.Paint(second.data(), &out);
        EXPECT_EQ(!out.empty(), c.writes) << (c.depth == ColourDepth::kTrueColour ? "truecolour" : "xterm256");
        if (c.writes) {
            // One move, one foreground and one character: the black background is still in force
            // from the first paint and is not sent again.
            EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;0;0;252m\xE2\xA0\x8F");
        }
    }
}

TEST(Painter, OneColourChangeForARunOfOneColour) {
    std::vector<BrailleCell> cells(kCells);
    for (int k = 0; k < 10; ++k) cells[size_t(5 * kCellColumns + 20 + k)] = BrailleCell{0x01, {200, 100, 0}};
    host::TerminalPainter painter(ColourDepth::kTrueColour);
    painter.Reset(TerminalSize{});
    std::string out;
    // An empty picture goes first, so that the clear and the background are out of the way and the
    // second paint holds the ten cells alone. The unnamed vector lives until the call returns.
    painter.Paint(std::vector<BrailleCell>(kCells).data(), &out);
    out.clear();
    painter.Paint(cells.data(), &out);
    std::string braille;
    for (int k = 0; k < 10; ++k) braille += "\xE2\xA0\x81";
    // Cell row 5, column 20 is 6;21 to the terminal. Each character moves the cursor on by one, so
    // the nine that follow need neither a move nor a colour.
    EXPECT_EQ(out, "\x1b[6;21H\x1b[38;2;200;100;0m" + braille);
}

// The cursor reaches each changed cell the shortest way: across one or two
// cells that stay blank by spaces, further along the row by a move forward,
// anywhere else (another row, or on from the last column, where terminals
// differ) by a move to the place.
TEST(Painter, ReachesEachChangedCellTheShortestWay) {
    struct Place {
        int row, column;
    };
    struct Case {
        const char* name;
        std::vector<Place> kept;   // lit in both pictures
        std::vector<Place> added;  // lit in the second only
        const char* bytes;         // the second paint's, after "\x1b[6;21H" and the first added dot
    };
    // After the first dot the cursor stands at column 21. A dot at 22 is one blank away and costs
    // a space; one at 24 is three away and takes "\x1b[3C". With a lit cell at 21 a space would
    // wipe it out, so the cursor steps over it. The next row gets a full move even though its dot
    // is right below the cursor.
    const Case kCases[] = {
        {"OneBlankCell", {}, {{5, 20}, {5, 22}}, " \xE2\xA0\x81"},
        {"TwoBlankCells", {}, {{5, 20}, {5, 23}}, "  \xE2\xA0\x81"},
        {"ThreeBlankCells", {}, {{5, 20}, {5, 24}}, "\x1b[3C\xE2\xA0\x81"},
        {"ALitCellBetween", {{5, 21}}, {{5, 20}, {5, 22}}, "\x1b[C\xE2\xA0\x81"},
        {"TheNextRow", {}, {{5, 20}, {6, 21}}, "\x1b[7;22H\xE2\xA0\x81"},
        {"TheNextCellThenFurtherDown", {}, {{5, 20}, {5, 21}, {7, 3}}, "\xE2\xA0\x81\x1b[8;4H\xE2\xA0\x81"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<BrailleCell> first(kCells), second(kCells);
        for (const Place& p : c.kept)
            first[size_t(p.row * kCellColumns + p.column)] = second[size_t(p.row * kCellColumns + p.column)] =
                BrailleCell{0x01, {200, 0, 0}};
        for (const Place& p : c.added) second[size_t(p.row * kCellColumns + p.column)] = BrailleCell{0x01, {200, 0, 0}};
        // Without colours the expected bytes are moves and characters alone.
        host::TerminalPainter painter(ColourDepth::kNone);
        painter.Reset(TerminalSize{});
        std::string out;
        painter.Paint(first.data(), &out);
        out.clear();
        painter.Paint(second.data(), &out);
        EXPECT_EQ(out, std::string("\x1b[6;21H\xE2\xA0\x81") + c.bytes);
    }
    // On from the last column the cursor's place is not known.
    std::vector<BrailleCell> edge(kCells);
    // These two cells, the last of row 5 and the first of row 6, are neighbours in the array.
    // Reaching the second by just writing on would rely on the terminal's line wrap, so a full
    // move is expected.
    edge[size_t(5 * kCellColumns + 79)] = edge[size_t(6 * kCellColumns)] = BrailleCell{0x01, {200, 0, 0}};
    host::TerminalPainter painter(ColourDepth::kNone);
    painter.Reset(TerminalSize{});
    std::string out;
    painter.Paint(std::vector<BrailleCell>(kCells).data(), &out);
    out.clear();
    painter.Paint(edge.data(), &out);
    EXPECT_EQ(out, "\x1b[6;80H\xE2\xA0\x81\x1b[7;1H\xE2\xA0\x81");
}

}  // namespace

namespace {

// The painter remembers the xterm colour of each colour it met: however
// many colours come, and in whatever order, each cell still gets its own
// nearest colour (4096 colours, more than the memory has places for, so
// that some share one).
TEST(Painter, EveryColourGetsItsOwnNearestXtermColour) {
    // One painter for all 8192 paints, so that what it remembers builds up. A new one for each
    // colour would test nothing about colours that share a place.
    host::TerminalPainter painter(ColourDepth::kXterm256);
    std::vector<BrailleCell> cells(kCells);
    std::string out;
    // The second pass brings the colours in the opposite order, so those that share a place meet
    // there the other way round as well.
    for (const bool backwards : {false, true}) {
        for (int k = 0; k < 4096; ++k) {
            const int colour = backwards ? 4095 - k : k;
            // Four bits a component, times 17 to reach from 0 to 255: 0xF80 becomes 255, 136, 0.
            const uint8_t rgb[3] = {uint8_t((colour >> 8) * 17), uint8_t((colour >> 4 & 15) * 17),
                                    uint8_t((colour & 15) * 17)};
            cells[0] = BrailleCell{0x01, {rgb[0], rgb[1], rgb[2]}};
            painter.Reset(TerminalSize{});  // every cell written again, with its colour
            out.clear();
            painter.Paint(cells.data(), &out);
            // The dot directly after the colour ties the ink to this cell; the background's
            // sequence cannot match.
            const std::string ink = "\x1b[38;5;" + std::to_string(host::NearestXterm256(rgb)) + "m\xE2\xA0\x81";
            ASSERT_NE(out.find(ink), std::string::npos) << "colour " << colour;
        }
    }
}

// In ASCII the scroller's letters stay readable: each of the band's dots
// (dot rows 91 to 98, two columns of a cell) alone makes a character of its
// own shape at a place of its own, where shades by count would make them all
// the same dot.
TEST(Painter, AsciiTellsEveryDotOfTheScrollerApart) {
    std::set<std::tuple<int, int, uint32_t>> seen;
    for (int k = 91; k <= 98; ++k) {
        for (int dx = 0; dx < 2; ++dx) {
            std::vector<BrailleCell> cells(kCells);
            // Dot row k lies in cell row k / 4, at height k % 4. 91 is the bottom dot of row 22
            // and 98 the third of row 24, so the band starts and ends inside a cell.
            BrailleCell& cell = cells[size_t(k / 4 * kCellColumns + 37)];
            cell.dots = host::BrailleBit(dx, k % 4);
            cell.rgb[0] = 200;
            host::TerminalPainter painter(ColourDepth::kNone, host::Glyphs::kAscii);
            // At 25 rows the ASCII picture loses its blank top row alone, so the whole band is on
            // the screen.
            painter.Reset(TerminalSize{80, 25});
            FakeTerminal screen(80, 25);
            std::string out;
            painter.Paint(cells.data(), &out);
            screen.Take(out);
            int marks = 0;
            for (int row = 0; row < 25; ++row) {
                for (int column = 0; column < 80; ++column) {
                    const uint32_t code = screen.At(row, column).code;
                    if (code == ' ') continue;
                    ++marks;
                    // Place and character together make an entry: two dots may share a place if
                    // their characters differ, or a character if their places do.
                    seen.insert({row, column, code});
                }
            }
            EXPECT_EQ(marks, 1) << "dot row " << k << ", column " << dx;
        }
    }
    // Eight dot rows times two columns. A smaller set would mean that two dots look alike on the
    // screen.
    EXPECT_EQ(seen.size(), 16u);
}

}  // namespace
