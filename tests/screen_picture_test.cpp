// The screen as the monitor shows it: the text screen in 9x16 cells from the
// 8x16 font, with the VGA's ninth column and its blinking cursor; scaling
// to 4:3 for recordings; and each picture's pixel shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/screen_picture.h"

namespace {

using host::IndexedPicture;
using host::kTextCellHeight;
using host::kTextCellWidth;

// The text screen after the mode set, with `character` in `attribute` at
// row 7, column 33, and the cursor elsewhere.
IndexedPicture TextScreenWith(uint8_t character, uint8_t attribute) {
    host::PowerOn();
    SetVideoMode(3);
    SetCursor(7, 33);
    WriteCharacter(character, attribute);
    SetCursor(20, 0);
    return host::CaptureScreen(0);
}

const std::string kBlankCell = [] {
    std::string cell;
    for (int line = 0; line < kTextCellHeight; ++line) cell += ".........\n";
    return cell;
}();

uint8_t Dot(const IndexedPicture& picture, int row, int column, int line, int dot) {
    return picture
        .pixels[size_t(row * kTextCellHeight + line) * size_t(picture.width) + size_t(column * kTextCellWidth + dot)];
}

// One cell as text: '#' in the ink, '.' in the paper, '?' in anything else.
std::string Cell(const IndexedPicture& picture, int row, int column, uint8_t ink, uint8_t paper) {
    std::string text;
    for (int line = 0; line < kTextCellHeight; ++line) {
        for (int dot = 0; dot < kTextCellWidth; ++dot) {
            const uint8_t index = Dot(picture, row, column, line, dot);
            text += index == ink ? '#' : index == paper ? '.' : '?';
        }
        text += '\n';
    }
    return text;
}

TEST(TextScreen, IsSevenHundredAndTwentyByFourHundredInTheTextPalette) {
    const IndexedPicture picture = TextScreenWith('A', 0x1E);
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
    EXPECT_EQ(picture.pixel_width, 20);  // 720x400 shown at 4:3
    EXPECT_EQ(picture.pixel_height, 27);
    // The palette is the DAC's: yellow on blue through the text colours' entries.
    const uint8_t yellow = host::TextColourEntry(14), blue = host::TextColourEntry(1);
    EXPECT_EQ(picture.palette[yellow][0], 255);
    EXPECT_EQ(picture.palette[yellow][2], 85);
    EXPECT_EQ(picture.palette[blue][2], 170);
}

// The committed font's capital A, drawn as its cell with the ninth column
// blank, in the cell's own colours; the cells around it stay light grey on
// black spaces.
TEST(TextScreen, DrawsACellFromTheFontWithABlankNinthColumn) {
    const IndexedPicture picture = TextScreenWith('A', 0x1E);
    const uint8_t yellow = host::TextColourEntry(14), blue = host::TextColourEntry(1);
    EXPECT_EQ(Cell(picture, 7, 33, yellow, blue),
              ".........\n"
              ".........\n"
              "...#.....\n"
              "..###....\n"
              ".##.##...\n"
              "##...##..\n"
              "##...##..\n"
              "#######..\n"
              "##...##..\n"
              "##...##..\n"
              "##...##..\n"
              "##...##..\n"
              ".........\n"
              ".........\n"
              ".........\n"
              ".........\n");
    for (const auto& [row, column] : {std::pair{7, 32}, {7, 34}, {6, 33}, {8, 33}})
        EXPECT_EQ(Cell(picture, row, column, host::TextColourEntry(7), host::TextColourEntry(0)), kBlankCell);
}

// A VGA's glyphs have vertical strokes two dots wide: in the exit line and
// the break echo hardly a lit dot stands alone in its row, where a console
// font of 1-dot stems leaves most of them alone.
TEST(TextFont, ExitLineAndBreakEchoHaveStrokesTwoDotsWide) {
    int lit = 0, alone = 0;
    for (const char character : std::string("made by ZYK^C")) {
        for (int line = 0; line < kTextCellHeight; ++line) {
            const unsigned row = host::TextFont[uint8_t(character) * 16 + line];
            for (int dot = 0; dot < 8; ++dot) {
                const unsigned bit = 0x80u >> dot;
                if (!(row & bit)) continue;
                ++lit;
                alone += !(row & (bit << 1 | bit >> 1) & 0xFF);
            }
        }
    }
    EXPECT_GT(lit, 200);
    EXPECT_LT(alone * 20, lit) << alone << " of " << lit << " lit dots stand alone in their row";
}

// Code page 437's box drawing, B3h to DAh, joins up from cell to cell: each
// character reaches exactly the edges of its cell that its arms point to.
TEST(TextFont, LineDrawingReachesTheEdgesItsArmsPointTo) {
    constexpr unsigned U = 1, D = 2, L = 4, R = 8;  // up, down, left, right
    // B3h onwards: │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐ └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧ ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌
    constexpr unsigned kArms[] = {
        U | D,     U | D | L, U | D | L,     U | D | L,     D | L,         D | L,         U | D | L, U | D,
        D | L,     U | L,     U | L,         U | L,         D | L,         U | R,         U | L | R, D | L | R,
        U | D | R, L | R,     U | D | L | R, U | D | R,     U | D | R,     U | R,         D | R,     U | L | R,
        D | L | R, U | D | R, L | R,         U | D | L | R, U | L | R,     U | L | R,     D | L | R, D | L | R,
        U | R,     U | R,     D | R,         D | R,         U | D | L | R, U | D | L | R, U | L,     D | R,
    };
    static_assert(sizeof kArms / sizeof kArms[0] == 0xDA - 0xB3 + 1);
    for (int c = 0xB3; c <= 0xDA; ++c) {
        const uint8_t* glyph = &host::TextFont[c * 16];
        unsigned left = 0, right = 0;
        for (int line = 0; line < kTextCellHeight; ++line) left |= glyph[line] & 0x80, right |= glyph[line] & 0x01;
        const unsigned reaches = (glyph[0] ? U : 0) | (glyph[15] ? D : 0) | (left ? L : 0) | (right ? R : 0);
        EXPECT_EQ(reaches, kArms[c - 0xB3]) << "character " << std::hex << c << "h";
    }
}

// Every character's cell is its glyph in the font, dot for dot; the ninth
// column repeats the eighth for C0h to DFh only, and is the paper for all
// the others, whatever their eighth column holds.
TEST(TextScreen, NinthColumnRepeatsTheEighthOnlyForLineDrawing) {
    int repeated = 0, blank_beside_lit = 0;
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(testing::Message() << "character " << std::hex << c);
        const IndexedPicture picture = TextScreenWith(uint8_t(c), 0x4F);  // white on red
        const uint8_t ink = host::TextColourEntry(15), paper = host::TextColourEntry(4);
        const bool line_drawing = c >= 0xC0 && c <= 0xDF;
        for (int line = 0; line < kTextCellHeight; ++line) {
            const uint8_t bits = host::TextFont[c * 16 + line];
            for (int dot = 0; dot < 8; ++dot)
                ASSERT_EQ(Dot(picture, 7, 33, line, dot), (bits >> (7 - dot)) & 1 ? ink : paper) << "line " << line;
            const uint8_t ninth = Dot(picture, 7, 33, line, 8);
            ASSERT_EQ(ninth, line_drawing && (bits & 1) ? ink : paper) << "line " << line;
            repeated += ninth == ink;
            blank_beside_lit += !line_drawing && (bits & 1);
        }
    }
    // The font gives the rule something to do on both sides.
    EXPECT_GT(repeated, 20);
    EXPECT_GT(blank_beside_lit, 10);
    // A horizontal line joins across cells: ─ (C4h) is lit all across on its line.
    const IndexedPicture line = TextScreenWith(0xC4, 0x07);
    int across = 0;
    for (int l = 0; l < kTextCellHeight; ++l) {
        int lit = 0;
        for (int dot = 0; dot < kTextCellWidth; ++dot) lit += Dot(line, 7, 33, l, dot) == host::TextColourEntry(7);
        across += lit == kTextCellWidth;
    }
    EXPECT_GE(across, 1);
}

// The cursor covers lines 13 and 14 of its cell, all nine dots, in the
// colour of the cell's character, for 8 retraces of every 16; the BIOS's
// position after the exit line is row 1, column 0.
TEST(TextScreen, CursorIsLinesThirteenAndFourteenOfItsCellAndBlinks) {
    host::PowerOn();
    SetVideoMode(3);
    SetCursor(12, 40);
    WriteCharacter('_', 0x2C);  // light red on green
    const uint8_t ink = host::TextColourEntry(12), paper = host::TextColourEntry(2);
    struct Case {
        uint64_t retrace;
        bool shown;
    };
    for (const Case c : {Case{0, true}, {7, true}, {8, false}, {15, false}, {16, true}, {1000, false}, {1008, true}}) {
        SCOPED_TRACE(testing::Message() << "retrace " << c.retrace);
        EXPECT_EQ(host::TextCursorShown(c.retrace), c.shown);
        const IndexedPicture picture = host::CaptureScreen(c.retrace);
        const std::string cell = Cell(picture, 12, 40, ink, paper);
        for (int line = 0; line < kTextCellHeight; ++line) {
            // The glyph's own line, its ninth column blank; all ink under the cursor.
            std::string want;
            for (int dot = 0; dot < 8; ++dot) want += (host::TextFont['_' * 16 + line] >> (7 - dot)) & 1 ? '#' : '.';
            want += '.';
            if (c.shown && (line == 13 || line == 14)) want = "#########";
            EXPECT_EQ(cell.substr(size_t(line) * 10, 9), want) << "line " << line;
        }
        // No other cell has a cursor.
        EXPECT_EQ(Cell(picture, 12, 41, host::TextColourEntry(7), host::TextColourEntry(0)), kBlankCell);
        EXPECT_EQ(Cell(picture, 13, 40, host::TextColourEntry(7), host::TextColourEntry(0)), kBlankCell);
    }
    // One of the cursor's lines is the glyph's paper: the cursor alone lights it.
    EXPECT_TRUE(host::TextFont['_' * 16 + 13] == 0 || host::TextFont['_' * 16 + 14] == 0);
    // The exit line leaves it at row 1, column 0, under a blank cell: grey.
    const uint8_t text[] = {3, 'Z', 'Y', 'K'};
    ConsoleAttribute = 0x07;
    SetCursor(0, 0);
    WriteConsoleLine(text);
    const IndexedPicture after = host::CaptureScreen(0);
    EXPECT_EQ(Cell(after, 1, 0, host::TextColourEntry(7), host::TextColourEntry(0)),
              kBlankCell.substr(0, 13 * 10) + "#########\n#########\n" + kBlankCell.substr(15 * 10));
}

TEST(GraphicsScreen, IsThePlaneWithPixelsFiveBySix) {
    host::PowerOn();
    SetVideoMode(0x13);
    StoreFramebuffer(199 * 320 + 319, 77);
    const IndexedPicture picture = host::CaptureScreen(0);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
    EXPECT_EQ(picture.pixel_width, 5);
    EXPECT_EQ(picture.pixel_height, 6);
    EXPECT_EQ(picture.pixels.back(), 77);
    EXPECT_EQ(host::CaptureScreen(8).pixels, picture.pixels) << "no cursor in graphics";
}

// A picture whose every pixel tells its column (`by_column`) or its row:
// the low byte, or with `high` the bits above it.
IndexedPicture Coded(int width, int height, bool by_column, bool high) {
    IndexedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int code = by_column ? x : y;
            picture.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(high ? code >> 8 : code & 0xFF);
        }
    return picture;
}

// For each output column (or row) of the scaled picture, the source column
// (or row) it shows; -1 where the line mixes two of them.
std::vector<int> SourceOf(int width, int height, int scale, bool by_column) {
    const IndexedPicture low = host::ScaleToFourThirds(Coded(width, height, by_column, false), scale);
    const IndexedPicture high = host::ScaleToFourThirds(Coded(width, height, by_column, true), scale);
    const int lines = by_column ? low.width : low.height, along = by_column ? low.height : low.width;
    std::vector<int> source(size_t(lines), 0);
    for (int line = 0; line < lines; ++line)
        for (int k = 0; k < along; ++k) {
            const size_t at =
                by_column ? size_t(k) * size_t(low.width) + size_t(line) : size_t(line) * size_t(low.width) + size_t(k);
            const int code = high.pixels[at] << 8 | low.pixels[at];
            if (k == 0) source[size_t(line)] = code;
            if (code != source[size_t(line)]) source[size_t(line)] = -1;
        }
    return source;
}

// Scaling to 4:3 for recordings is sharp (every output line is one source
// line, whole), keeps the lines in order and spreads them evenly: blown up,
// every source line is shown and all as wide but for one pixel; shrunk, the
// lines left out are spread as evenly.
TEST(ScreenPicture, ScalingIsSharpInOrderAndEven) {
    struct Screen {
        int width, height;
    };
    for (const Screen screen : {Screen{host::kScreenWidth, 200}, Screen{host::kTextScreenWidth, 400}}) {
        for (int scale = 1; scale <= 8; ++scale) {
            SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height << ", scale " << scale);
            IndexedPicture any = Coded(screen.width, screen.height, true, false);
            any.palette[3][1] = 99;
            const IndexedPicture scaled = host::ScaleToFourThirds(any, scale);
            EXPECT_EQ(scaled.width, 320 * scale);
            EXPECT_EQ(scaled.height, 240 * scale);  // 4:3 in square pixels
            EXPECT_EQ(scaled.pixel_width, 1);
            EXPECT_EQ(scaled.pixel_height, 1);
            EXPECT_EQ(scaled.palette[3][1], 99);
            for (const bool by_column : {true, false}) {
                SCOPED_TRACE(by_column ? "columns" : "rows");
                const int count = by_column ? screen.width : screen.height;
                const std::vector<int> source = SourceOf(screen.width, screen.height, scale, by_column);
                ASSERT_EQ(source.front(), 0);
                int fewest_step = count, most_step = 0, previous = 0;
                std::vector<int> runs(size_t(count), 0);
                for (size_t k = 0; k < source.size(); ++k) {
                    ASSERT_GE(source[k], previous) << "line " << k;
                    ASSERT_LT(source[k], count) << "line " << k;
                    ++runs[size_t(source[k])];
                    if (k > 0) {
                        fewest_step = std::min(fewest_step, source[k] - previous);
                        most_step = std::max(most_step, source[k] - previous);
                    }
                    previous = source[k];
                }
                if (int(source.size()) >= count) {
                    const auto [fewest, most] = std::minmax_element(runs.begin(), runs.end());
                    EXPECT_GE(*fewest, 1);
                    EXPECT_LE(*most - *fewest, 1);
                } else {
                    EXPECT_LE(most_step - fewest_step, 1);
                }
            }
        }
    }
}

}  // namespace
