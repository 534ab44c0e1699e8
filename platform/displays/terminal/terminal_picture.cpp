#include "platform/displays/terminal/terminal_picture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

constexpr int kLineBytes = kScreenWidth;

// The weights add up to 1000 and the sum is never divided back, since callers only compare
// results.
uint32_t Luma(const uint8_t rgb[3]) { return 299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2]; }

// The palette index dot (c, k) shows, 0 when neither of its lines is lit.
uint8_t DotIndex(const uint8_t* plane, const uint8_t dac[256][3], int c, int k) {
    const int x = 2 * c + 1;
    const uint8_t upper = plane[2 * k * kLineBytes + x];
    const uint8_t lower = plane[(2 * k + 1) * kLineBytes + x];
    if (upper && lower) return Luma(dac[lower]) > Luma(dac[upper]) ? lower : upper;
    return upper ? upper : lower;
}

// Digits come out lowest first, so they are gathered and then copied backwards. The do loop makes
// 0 print as one digit, not as nothing.
void AppendNumber(unsigned value, std::string* out) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) out->push_back(digits[--n]);
}

// Rows and columns count from 0 here and from 1 in the terminal: (0, 4) becomes ESC [ 1 ; 5 H.
void AppendCursorTo(int row, int column, std::string* out) {
    out->append("\x1b[");
    AppendNumber(unsigned(row + 1), out);
    out->push_back(';');
    AppendNumber(unsigned(column + 1), out);
    out->push_back('H');
}

// A move without a number means one column, which saves a byte. The count must be at least 1.
void AppendCursorForward(int count, std::string* out) {
    out->append("\x1b[");
    if (count > 1) AppendNumber(unsigned(count), out);
    out->push_back('C');
}

// What a screen axis of `have` cells shows of a picture axis of `want`.
void FitAxis(int have, int want, int* first, int* count, int* offset) {
    // A larger screen centres the picture and a smaller one shows its middle. With want = 80, have
    // = 100 gives offset 10 and all 80 cells; have = 60 gives first 10, count 60 and offset 0.
    if (have < 1) have = 1;
    if (have >= want) {
        *first = 0;
        *count = want;
        *offset = (have - want) / 2;
    } else {
        *first = (want - have) / 2;
        *count = have;
        *offset = 0;
    }
}

// The picture's rows, the same in both styles down to the scroller: row 0
// and row 21 are blank (the emblem's lattice lies on lines 10 to 160, the
// scroller's on 183 to 197), the emblem on rows 1 to 20, and the scroller's
// band below, in the order a short terminal drops them.
constexpr int kBlankRows[] = {0, 21};
constexpr int kBlankRowCount = int(sizeof kBlankRows / sizeof kBlankRows[0]);
constexpr int kFirstEmblemRow = 1, kEmblemRows = 20, kFirstBandRow = 22;
// The scroller's dot rows, drawn 2x2 a character in ASCII.
constexpr int kBandFirstDotRow = 91, kBandDotRows = 8;

// Whether dot (c, k) is lit, from the braille cells.
bool DotLit(const BrailleCell* cells, int c, int k) {
    // Dot (5, 6) lies in cell row 1, column 2, at position (1, 2) inside that cell.
    return cells[(k / 4) * kCellColumns + c / 2].dots & BrailleBit(c % 2, k % 4);
}

bool Set(const char* value) { return value && *value; }

// Matches names such as en_US.UTF-8 and C.utf8 in either case. The cast matters because tolower is
// undefined for negative char values.
bool NamesUtf8(const char* locale) {
    std::string lower;
    for (const char* p = locale; *p; ++p) lower += char(std::tolower(static_cast<unsigned char>(*p)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

// Unicode numbers the upper three rows down the left column, then down the right, and adds the
// bottom row last. That is why the bottom dots are 0x40 and 0x80 and no plain shift will do. dx
// must be 0 or 1, dy 0 to 3.
uint8_t BrailleBit(int dx, int dy) {
    static const uint8_t kLeft[4] = {0x01, 0x02, 0x04, 0x40};
    static const uint8_t kRight[4] = {0x08, 0x10, 0x20, 0x80};
    return dx ? kRight[dy] : kLeft[dy];
}

// Dots 0xC1 give E2 A3 81, which is U+28C1: the top two bits go into the second byte, the other
// six into the third.
std::string BrailleUtf8(uint8_t dots) {
    // U+2800..U+28FF: 1110 0010, 10 1000 bb, 10 bbbbbb.
    return std::string{char(0xE2), char(0xA0 | (dots >> 6)), char(0x80 | (dots & 0x3F))};
}

void PlaneToBraille(const uint8_t* plane, const uint8_t dac[256][3], BrailleCell* cells) {
    for (int row = 0; row < kCellRows; ++row) {
        for (int column = 0; column < kCellColumns; ++column) {
            BrailleCell cell;
            // A cell has one colour for up to eight dots, that of its brightest. Starting below
            // zero lets even a lit dot whose palette colour is black set it; on a tie the first
            // dot, row by row, stays.
            int brightest = -1;
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t index = DotIndex(plane, dac, 2 * column + dx, 4 * row + dy);
                    if (!index) continue;
                    cell.dots |= BrailleBit(dx, dy);
                    const int luma = int(Luma(dac[index]));
                    if (luma > brightest) {
                        brightest = luma;
                        for (int k = 0; k < 3; ++k) cell.rgb[k] = DacTo8Bit(dac[index][k]);
                    }
                }
            }
            cells[row * kCellColumns + column] = cell;
        }
    }
}

// A row's place in this list is its number in ViewportFor and in the painter's shown_. ASCII has
// 22 rows of four dots, then dot rows 91 to 98 in pairs as rows 22 to 25.
int PictureRows(Glyphs glyphs, PictureRow rows[kMaxPictureRows]) {
    const int cell_rows = glyphs == Glyphs::kAscii ? kFirstBandRow : kCellRows;
    int count = 0;
    for (int row = 0; row < cell_rows; ++row) rows[count++] = {4 * row, 4};
    if (glyphs == Glyphs::kAscii)
        for (int k = kBandFirstDotRow; k < kBandFirstDotRow + kBandDotRows; k += 2) rows[count++] = {k, 2};
    return count;
}

BrailleCell PictureCell(const BrailleCell* cells, const PictureRow& row, int column) {
    // Only a row of four dots that starts on a cell boundary is a braille cell as it stands. A
    // pair such as dot rows 91 and 92 straddles cell rows 22 and 23, so its dots are fetched
    // singly below.
    if (row.dot_rows == 4 && row.first_dot_row % 4 == 0) return cells[row.first_dot_row / 4 * kCellColumns + column];
    BrailleCell cell;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const int k = row.first_dot_row + dy;
            if (!DotLit(cells, 2 * column + dx, k)) continue;
            // No dots yet means this is the first lit one, and its braille cell lends the colour.
            // The bits set next follow AsciiShape's order, not BrailleBit's.
            if (!cell.dots) std::memcpy(cell.rgb, cells[k / 4 * kCellColumns + column].rgb, 3);
            cell.dots |= uint8_t(1 << (2 * dy + dx));
        }
    }
    return cell;
}

// Each character resembles its quadrants: 6, top right with bottom left, is '/', and 5, the left
// half, is '['.
char AsciiShape(uint8_t dots) {
    // By bits: top left 1, top right 2, bottom left 4, bottom right 8.
    static const char kShapes[16] = {' ', '`', '\'', '"', ',', '[', '/', 'F', '.', '\\', ']', '7', '_', 'L', 'J', '#'};
    return kShapes[dots & 15];
}

ColourDepth ColourDepthFor(const char* colorterm) {
    if (colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit")))
        return ColourDepth::kTrueColour;
    return ColourDepth::kXterm256;
}

// Goes by how many dots are lit, not where: none is a space, four are '=', all eight '@'. The nine
// characters match the nine possible counts.
char AsciiShade(uint8_t dots) {
    static const char kShades[] = " .:-=+*#@";
    int lit = 0;
    for (int bit = 0; bit < 8; ++bit) lit += (dots >> bit) & 1;
    return kShades[lit];
}

TerminalEnvironment TerminalEnvironmentNow() {
    TerminalEnvironment environment;
    environment.colorterm = std::getenv("COLORTERM");
    environment.no_color = std::getenv("NO_COLOR");
    environment.term = std::getenv("TERM");
    environment.lc_all = std::getenv("LC_ALL");
    environment.lc_ctype = std::getenv("LC_CTYPE");
    environment.lang = std::getenv("LANG");
    environment.terminfo = TerminfoCapabilities(environment.term);
    return environment;
}

// The first variable that is set and not empty decides alone, in POSIX order: LC_ALL=C beats
// LANG=en_US.UTF-8 and gives false.
bool LocaleIsUtf8(const TerminalEnvironment& environment) {
    for (const char* value : {environment.lc_all, environment.lc_ctype, environment.lang})
        if (Set(value)) return NamesUtf8(value);
    return false;
}

namespace {

// COLORTERM first: the terminal itself sets it, where TERM may be an
// older name that it answers to.
ColourDepth ColourDepthOf(const TerminalEnvironment& environment) {
    const ColourDepth said = ColourDepthFor(environment.colorterm);
    const TerminalCapabilities& terminfo = environment.terminfo;
    if (said == ColourDepth::kTrueColour || !terminfo.known) return said;
    if (terminfo.direct_colour) return ColourDepth::kTrueColour;
    if (terminfo.colours >= 256) return ColourDepth::kXterm256;
    if (terminfo.colours >= 8) return ColourDepth::kAnsi8;
    return ColourDepth::kNone;
}

}  // namespace

TerminalStyle TerminalStyleFor(const TerminalEnvironment& environment) {
    TerminalStyle style;
    style.depth = Set(environment.no_color) ? ColourDepth::kNone : ColourDepthOf(environment);
    const bool linux_console = environment.term && !std::strcmp(environment.term, "linux");
    style.glyphs = LocaleIsUtf8(environment) && !linux_console ? Glyphs::kBraille : Glyphs::kAscii;
    return style;
}

void Xterm256Colour(uint8_t index, uint8_t rgb[3]) {
    static const uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        rgb[0] = rgb[1] = rgb[2] = uint8_t(8 + 10 * (index - 232));
    } else if (index >= 16) {
        // The cube counts in base 6 with red highest: index 208 is 192 in the cube, digits 5, 2,
        // 0, hence 255, 135, 0.
        const int cube = index - 16;
        rgb[0] = kLevels[cube / 36];
        rgb[1] = kLevels[cube / 6 % 6];
        rgb[2] = kLevels[cube % 6];
    } else {
        // xterm's defaults for the themed sixteen, for completeness.
        static const uint8_t kSixteen[16][3] = {
            {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
            {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
            {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
        };
        std::memcpy(rgb, kSixteen[index], 3);
    }
}

uint8_t NearestXterm256(const uint8_t rgb[3]) {
    uint8_t best = 16;
    int best_distance = 1 << 30;
    // The search skips the first sixteen entries because users' themes recolour them. Only a
    // smaller distance replaces the best, so equal matches go to the lower index.
    for (int index = 16; index < 256; ++index) {
        uint8_t entry[3];
        Xterm256Colour(uint8_t(index), entry);
        int distance = 0;
        for (int k = 0; k < 3; ++k) distance += (int(rgb[k]) - entry[k]) * (int(rgb[k]) - entry[k]);
        if (distance < best_distance) {
            best_distance = distance;
            best = uint8_t(index);
        }
    }
    return best;
}

uint8_t NearestAnsi8(const uint8_t rgb[3]) {
    const int strongest = std::max({int(rgb[0]), int(rgb[1]), int(rgb[2])});
    if (strongest == 0) return 7;
    uint8_t index = 0;
    for (int k = 0; k < 3; ++k) index |= uint8_t((2 * rgb[k] >= strongest) << k);
    return index;
}

Viewport ViewportFor(TerminalSize size, Glyphs glyphs) {
    Viewport view;
    FitAxis(size.columns, kCellColumns, &view.first_column, &view.columns, &view.left);
    PictureRow layout[kMaxPictureRows];
    const int all = PictureRows(glyphs, layout), band = all - kFirstBandRow;
    const int have = std::max(size.rows, 1);
    // Dropped in turn: the blank rows, then the emblem's from both ends
    // (its middle stays), then the band's, the same way.
    const int blank_dropped = std::min(std::max(all - have, 0), kBlankRowCount);
    // The emblem gets what the band and the remaining blank rows leave. In ASCII, with 26 rows in
    // all, 24 screen rows lose both blanks and keep all 20 emblem rows; 20 screen rows keep 16,
    // picture rows 3 to 18.
    const int emblem_kept = std::max(std::min(kEmblemRows, have - band - (kBlankRowCount - blank_dropped)), 0);
    const int emblem_first = kFirstEmblemRow + (kEmblemRows - emblem_kept) / 2;
    int kept[kMaxPictureRows];
    int count = 0;
    for (int row = 0; row < all; ++row) {
        bool keep = row >= kFirstBandRow || (row >= emblem_first && row < emblem_first + emblem_kept);
        if (row == kBlankRows[0] || row == kBlankRows[1]) {
            keep = true;
            for (int k = 0; k < blank_dropped; ++k) keep = keep && kBlankRows[k] != row;
        }
        if (keep) kept[count++] = row;
    }
    int first = 0;
    // Centres the kept rows on a tall screen. It cuts only when the band alone is too tall, as
    // with 3 screen rows for the four ASCII band rows. Kept rows may have gaps between them, so
    // picture_rows maps each screen row to its picture row.
    FitAxis(have, count, &first, &view.rows, &view.top);
    for (int r = 0; r < view.rows; ++r) view.picture_rows[r] = kept[first + r];
    view.first_row = view.picture_rows[0];
    return view;
}

// shown_ needs no clearing: while trusted_ is false, Paint draws every visible cell without
// looking at the old record.
void TerminalPainter::Reset(TerminalSize size) {
    size_ = size;
    if (size_.columns < 1) size_.columns = 1;
    if (size_.rows < 1) size_.rows = 1;
    view_ = ViewportFor(size_, glyphs_);
    trusted_ = false;
}

uint32_t TerminalPainter::InkOf(const BrailleCell& cell) {
    if (depth_ == ColourDepth::kNone) return 0;
    const uint32_t rgb = uint32_t(cell.rgb[0]) << 16 | uint32_t(cell.rgb[1]) << 8 | cell.rgb[2];
    if (depth_ == ColourDepth::kAnsi8) return NearestAnsi8(cell.rgb);
    if (depth_ != ColourDepth::kXterm256) return rgb;
    InkMemo& memo = ink_memo_[(rgb * 2654435761u) >> 22];  // the top 10 bits of a multiplicative hash
    if (memo.rgb != rgb) memo = {rgb, NearestXterm256(cell.rgb)};
    return memo.index;
}

void TerminalPainter::AppendInk(uint32_t ink, std::string* out) const {
    if (depth_ == ColourDepth::kAnsi8) {
        out->append("\x1b[3");
        AppendNumber(ink, out);
    } else if (depth_ == ColourDepth::kXterm256) {
        out->append("\x1b[38;5;");
        AppendNumber(ink, out);
    } else {
        out->append("\x1b[38;2;");
        AppendNumber(ink >> 16, out);
        out->push_back(';');
        AppendNumber((ink >> 8) & 0xFF, out);
        out->push_back(';');
        AppendNumber(ink & 0xFF, out);
    }
    out->push_back('m');
}

std::string TerminalPainter::Drawing() const {
    const char* colours = depth_ == ColourDepth::kXterm256     ? "256 colours"
                          : depth_ == ColourDepth::kTrueColour ? "24-bit colour"
                          : depth_ == ColourDepth::kAnsi8      ? "8 colours"
                                                               : "no colour";
    return std::string(glyphs_ == Glyphs::kBraille ? "braille, " : "ascii, ") + colours;
}

void TerminalPainter::Paint(const BrailleCell* cells, std::string* out) {
    const bool everything = !trusted_;
    if (everything) ClearScreen(out);
    Cursor cursor;
    for (int r = 0; r < view_.rows; ++r) PaintRow(cells, r, everything, &cursor, out);
}

// Plain attributes, a black background (the PC's colour 0), and a screen
// cleared in it, where nothing is known to be shown.
void TerminalPainter::ClearScreen(std::string* out) {
    out->append(depth_ == ColourDepth::kXterm256     ? "\x1b[0;48;5;16m"
                : depth_ == ColourDepth::kTrueColour ? "\x1b[0;48;2;0;0;0m"
                : depth_ == ColourDepth::kAnsi8      ? "\x1b[0;40m"
                                                     : "\x1b[0m");
    out->append("\x1b[2J");
    ink_known_ = false;
    trusted_ = true;
}

// Row r of the viewport: every cell when `everything`, else those that
// differ from what was shown.
void TerminalPainter::PaintRow(const BrailleCell* cells, int r, bool everything, Cursor* cursor, std::string* out) {
    const int row = view_.picture_rows[r];
    const Cursor first = {view_.top + r, view_.left};
    Shown* shown_row = &shown_[row * kCellColumns + view_.first_column];
    for (int c = 0; c < view_.columns; ++c) {
        const BrailleCell cell = PictureCell(cells, rows_[row], view_.first_column + c);
        const Shown want{cell.dots, cell.dots ? InkOf(cell) : 0u};
        if (!everything && want.dots == shown_row[c].dots && want.ink == shown_row[c].ink) continue;
        MoveCursor({first.row, first.column + c}, shown_row, c, cursor, out);
        AppendCell(want, rows_[row].dot_rows == 2, out);
        shown_row[c] = want;
        // Past the last column terminals differ in where the cursor is.
        *cursor = {first.row, first.column + c + 1};
        if (cursor->column >= size_.columns) *cursor = Cursor{};
    }
}

// Brings the cursor to `to`, cell c of the row whose shown cells are
// `shown_row`, by the shortest way: across a gap of one or two cells that
// stay blank, spaces (as short as a move); along the row, forward; else
// straight to it.
void TerminalPainter::MoveCursor(Cursor to, const Shown* shown_row, int c, Cursor* cursor, std::string* out) {
    if (cursor->row == to.row && cursor->column == to.column) return;
    const int gap = to.column - cursor->column;
    const bool along = cursor->row == to.row && gap > 0;
    bool blank_gap = along && gap <= 2;
    for (int k = 1; blank_gap && k <= gap; ++k) blank_gap = shown_row[c - k].dots == 0;
    if (blank_gap)
        out->append(size_t(gap), ' ');
    else if (along)
        AppendCursorForward(gap, out);
    else
        AppendCursorTo(to.row, to.column, out);
}

// One cell at the cursor: its glyph in its ink, or a blank.
void TerminalPainter::AppendCell(const Shown& want, bool shaped, std::string* out) {
    if (!want.dots) {
        out->push_back(' ');
        return;
    }
    if (depth_ != ColourDepth::kNone && (!ink_known_ || ink_ != want.ink)) {
        AppendInk(want.ink, out);
        ink_known_ = true;
        ink_ = want.ink;
    }
    if (glyphs_ == Glyphs::kAscii)
        out->push_back(shaped ? AsciiShape(want.dots) : AsciiShade(want.dots));
    else
        out->append(BrailleUtf8(want.dots));
}

}  // namespace host
