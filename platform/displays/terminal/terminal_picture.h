// The emulated PC's mode-13h screen as a terminal shows it: Unicode braille
// cells, and the bytes that bring a terminal's screen from one picture to the
// next. Pure functions and a painter that only keeps what it last wrote, so
// that all of it can be tested without a terminal.
//
// Everything the effects draw lies on a lattice of odd x and one pixel in
// every two lines, so the screen is a 160x100 grid of dots: dot (c, k) is
// pixel x = 2c + 1 on line 2k or 2k + 1. A braille character holds 2x4 dots,
// which makes the picture 80x25 cells, the size of the PC's text screen.
#ifndef ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_PICTURE_H
#define ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_PICTURE_H

#include <stdint.h>

#include <string>

#include "platform/displays/terminal/terminal_capabilities.h"

namespace host {

constexpr int kDotColumns = 160;
constexpr int kDotRows = 100;
constexpr int kCellColumns = kDotColumns / 2;  // 80
constexpr int kCellRows = kDotRows / 4;        // 25
constexpr int kCells = kCellColumns * kCellRows;

struct BrailleCell {
    uint8_t dots = 0;     // the braille dot bits: the character is U+2800 + dots
    uint8_t rgb[3] = {};  // its brightest dot's colour, 8 bits a component; 0 when no dot is lit
};

// The braille bit of dot (dx, dy) in a cell, dx 0..1, dy 0..3: bits 1, 2, 3
// and 7 down the left column, 4, 5, 6 and 8 down the right (bit n is 1 << (n - 1)).
uint8_t BrailleBit(int dx, int dy);

// The UTF-8 bytes of U+2800 + dots.
std::string BrailleUtf8(uint8_t dots);

// A 320x200 mode-13h plane and its 6-bit DAC as 80x25 cells, row-major. A
// dot is lit where its pixel is not palette index 0; where both of its lines
// are lit it takes the brighter one. A cell takes the colour of its brightest
// dot (by luma, the first in reading order on a tie).
void PlaneToBraille(const uint8_t* plane, const uint8_t dac[256][3], BrailleCell* cells);

// How colours reach the terminal.
enum class ColourDepth {
    kTrueColour,  // SGR 38;2;r;g;b
    kXterm256,    // SGR 38;5;n, the nearest of xterm's fixed 240 colours
    kAnsi8,       // SGR 31..37, the hue of the seven colours besides black
    kNone,        // none at all: the terminal's own colours (NO_COLOR)
};

// What the COLORTERM variable (null when unset) says the terminal can take.
ColourDepth ColourDepthFor(const char* colorterm);

// What a cell's dots are drawn with.
enum class Glyphs {
    kBraille,  // U+2800 + dots, in UTF-8
    kAscii,    // a shade of ASCII by the number of dots lit, for terminals without braille
};

// The ASCII shade of a cell: " .:-=+*#@" by how many of its eight dots are lit.
char AsciiShade(uint8_t dots);

// What the environment says about the terminal (each null when unset).
struct TerminalEnvironment {
    const char* colorterm = nullptr;
    const char* no_color = nullptr;
    const char* term = nullptr;
    const char* lc_all = nullptr;
    const char* lc_ctype = nullptr;
    const char* lang = nullptr;
    TerminalCapabilities terminfo;  // what the terminal database says of TERM
};
TerminalEnvironment TerminalEnvironmentNow();

// Whether the locale's character set is UTF-8: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty names it (as in "en_US.UTF-8",
// "C.utf8"); none at all is the C locale, ASCII.
bool LocaleIsUtf8(const TerminalEnvironment& environment);

struct TerminalStyle {
    ColourDepth depth = ColourDepth::kXterm256;
    Glyphs glyphs = Glyphs::kBraille;
};

// No colours where NO_COLOR is set and not empty, else 24-bit colour where
// COLORTERM says so, else what the terminal database says the terminal has
// (24-bit, 256, 8 or no colours; 256 for a terminal it does not know); braille
// only in a UTF-8 locale and not on the Linux console (TERM=linux), whose
// fonts have no braille.
TerminalStyle TerminalStyleFor(const TerminalEnvironment& environment);

// xterm's 256-colour palette: 16..231 the 6x6x6 cube (levels 0, 95, 135,
// 175, 215, 255), 232..255 the grey ramp 8, 18, .. 238. Entries 0..15 follow
// the terminal's theme, so they are never chosen.
void Xterm256Colour(uint8_t index, uint8_t rgb[3]);
// The entry among 16..255 nearest to rgb in squared RGB distance (the lower
// index on a tie).
uint8_t NearestXterm256(const uint8_t rgb[3]);
// The colour among the basic eight, 1 (red) to 7 (white) by bits red 1,
// green 2, blue 4, whose hue is nearest to rgb: rgb brightened until its
// strongest part is full, each part then on or off. Never 0, black, which
// a lit dot on the black background would not show.
uint8_t NearestAnsi8(const uint8_t rgb[3]);

// What one row of the terminal picture holds: dot rows first_dot_row to
// first_dot_row + dot_rows - 1. Braille's cells are 2x4 dots everywhere. In
// ASCII, where one character stands for its cell's dots as a whole, the
// scroller's band (the text, dot rows 91 to 98) is drawn at 2x2 dots a
// character instead, shaped rather than shaded, so that its letters stay
// readable; the emblem keeps its 2x4 shades.
struct PictureRow {
    int first_dot_row, dot_rows;
};
constexpr int kMaxPictureRows = kCellRows + 1;  // 22 rows of 2x4 cells and the band's 4 of 2x2, in ASCII
// The rows of the picture in that style, top down; returns how many.
int PictureRows(Glyphs glyphs, PictureRow rows[kMaxPictureRows]);

// The cell at `column` of picture row `row`: for a 2x4 row the braille cell
// itself; for a 2x2 row its four dots as bits 1 (top left), 2 (top right),
// 4 (bottom left) and 8 (bottom right), in the colour of the first lit one.
BrailleCell PictureCell(const BrailleCell* cells, const PictureRow& row, int column);

// The ASCII character of a 2x2 cell's dots, by their shape: one for each of
// the sixteen.
char AsciiShape(uint8_t dots);

struct TerminalSize {
    int columns = kCellColumns;
    int rows = kCellRows;
};

// Which part of the picture (80 columns, the rows PictureRows gives) a
// terminal shows, and where: the middle columns where the terminal is
// narrower, the whole picture in the middle where it is larger. The
// scroller's message is the point, so a terminal short of rows first loses
// the two rows nothing is ever drawn in (the top one, and the one between
// the emblem and the scroller), then the emblem's top and bottom rows, and
// the scroller's only where it alone does not fit.
struct Viewport {
    int first_column = 0, first_row = 0;           // the first picture cell shown
    int columns = kCellColumns, rows = kCellRows;  // how many are shown
    int left = 0, top = 0;                         // the terminal cell (0-based) it goes to
    int picture_rows[kMaxPictureRows] = {};        // the picture row shown in each of the `rows`
};
Viewport ViewportFor(TerminalSize size, Glyphs glyphs = Glyphs::kBraille);

// Keeps what the terminal shows, as this painter last wrote it, and writes
// only the cells that change. The background is black (the terminal's own
// without colours); a cell without dots is a space.
class TerminalPainter {
public:
    explicit TerminalPainter(ColourDepth depth, Glyphs glyphs = Glyphs::kBraille) : depth_(depth), glyphs_(glyphs) {
        PictureRows(glyphs_, rows_);
    }
    explicit TerminalPainter(TerminalStyle style) : TerminalPainter(style.depth, style.glyphs) {}

    // The terminal has (or may have) a new size and its screen is not to be
    // trusted: the next Paint clears it and writes every cell.
    void Reset(TerminalSize size);

    // Appends to `out` the bytes that make the terminal show `cells` (80x25
    // braille cells, row-major, as PlaneToBraille gives them) in its style;
    // nothing when it already does.
    void Paint(const BrailleCell* cells, std::string* out);

    const Viewport& viewport() const { return view_; }

    // How it draws, in a few words (for the run's statistics).
    std::string Drawing() const;

private:
    struct Shown {
        uint8_t dots = 0;
        uint32_t ink = 0;  // 0xRRGGBB or an xterm index; 0 where there are no dots
    };
    // Where the terminal's cursor is; -1 where a paint does not know it (at
    // its start, and after the last column).
    struct Cursor {
        int row = -1, column = -1;
    };
    void ClearScreen(std::string* out);
    void PaintRow(const BrailleCell* cells, int r, bool everything, Cursor* cursor, std::string* out);
    void MoveCursor(Cursor to, const Shown* shown_row, int c, Cursor* cursor, std::string* out);
    void AppendCell(const Shown& want, bool shaped, std::string* out);
    uint32_t InkOf(const BrailleCell& cell);
    void AppendInk(uint32_t ink, std::string* out) const;

    // The nearest xterm colour of each colour met lately: a search of 240
    // entries for every lit cell of every picture would be most of the
    // terminal's work. Direct-mapped by the colour; a slot holds 0xRRGGBB.
    struct InkMemo {
        uint32_t rgb = ~0u;  // no colour has all 32 bits set
        uint8_t index = 0;
    };
    static constexpr int kInkMemoSlots = 1024;

    ColourDepth depth_;
    Glyphs glyphs_;
    PictureRow rows_[kMaxPictureRows];
    TerminalSize size_;
    Viewport view_;
    bool trusted_ = false;
    Shown shown_[kMaxPictureRows * kCellColumns];
    bool ink_known_ = false;
    uint32_t ink_ = 0;
    InkMemo ink_memo_[kInkMemoSlots];
};

}  // namespace host

#endif
