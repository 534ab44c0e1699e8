// The terminal painter at any size (0x0 to 65535x65535) and in every style:
// a model terminal that reads its bytes ends up showing, in the viewport,
// each picture cell as it should look, and nothing is ever written past the
// terminal's edge or outside the viewport; a picture already shown costs no
// bytes.
//
// The first byte picks the style, the next four and four the terminal's
// two sizes; the rest, repeated, fills the pictures' cells.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/displays/terminal/terminal_picture.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using host::BrailleCell;
using host::ColourDepth;
using host::Glyphs;

// What a terminal cell shows: its character's bytes (up to three, packed),
// and the ink it was written in.
struct ModelCell {
    uint32_t glyph = ' ';
    int64_t ink = -1;  // -1: the default (there are no dots, or no colours)
};

uint32_t Packed(const char* bytes, size_t length) {
    uint32_t packed = 0;
    for (size_t k = 0; k < length; ++k) packed = packed << 8 | uint8_t(bytes[k]);
    return packed;
}

// Just enough of a terminal to follow the painter: cursor moves, SGR,
// clearing, and characters written where the cursor is.
class ModelTerminal {
public:
    ModelTerminal(host::TerminalSize size, const host::Viewport& view)
        : size_(size), view_(view), cells_(size_t(view.rows) * view.columns) {}

    void Read(const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) at = bytes[at] == '\x1b' ? Sequence(bytes, at) : Character(bytes, at);
    }

    const ModelCell& At(int r, int c) const { return cells_[size_t(r) * view_.columns + c]; }

private:
    // A sequence's numbers: the painter writes at most six.
    struct Numbers {
        static constexpr size_t kMost = 8;
        long values[kMost] = {};
        size_t count = 0;
        long operator[](size_t k) const { return values[k]; }
    };

    size_t Sequence(const std::string& bytes, size_t at) {
        FUZZ_CHECK(at + 1 < bytes.size() && bytes[at + 1] == '[');
        size_t end = at + 2;
        while (end < bytes.size() && (bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) ++end;
        FUZZ_CHECK(end < bytes.size());
        Numbers numbers;
        for (size_t k = at + 2; k < end; ++k) {
            char* next = nullptr;
            FUZZ_CHECK(numbers.count < Numbers::kMost);
            numbers.values[numbers.count++] = std::strtol(bytes.c_str() + k, &next, 10);
            k = size_t(next - bytes.c_str());
        }
        switch (bytes[end]) {
        case 'H':
            FUZZ_CHECK(numbers.count == 2);
            row_ = numbers[0] - 1, column_ = numbers[1] - 1;
            FUZZ_CHECK(row_ >= 0 && row_ < size_.rows && column_ >= 0 && column_ < size_.columns);
            break;
        case 'C': column_ += numbers.count ? numbers[0] : 1; break;
        case 'J':
            FUZZ_CHECK(numbers.count == 1 && numbers[0] == 2);
            for (ModelCell& cell : cells_) cell = ModelCell();
            break;
        case 'm': Colours(numbers); break;
        default: FUZZ_CHECK(!"a sequence the painter does not write");
        }
        return end + 1;
    }

    void Colours(const Numbers& numbers) {
        for (size_t k = 0; k < numbers.count; ++k) {
            if (numbers[k] == 0) {
                ink_ = -1;
            } else if (numbers[k] == 38 && k + 2 < numbers.count && numbers[k + 1] == 5) {
                ink_ = numbers[k + 2], k += 2;
            } else if (numbers[k] == 38 && k + 4 < numbers.count && numbers[k + 1] == 2) {
                ink_ = numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4], k += 4;
            } else if (numbers[k] == 48 && k + 1 < numbers.count) {
                k += numbers[k + 1] == 5 ? 2 : 4;  // the background, black throughout
            }
        }
    }

    size_t Character(const std::string& bytes, size_t at) {
        const uint8_t first = uint8_t(bytes[at]);
        const size_t length = first < 0x80 ? 1 : 3;  // ASCII, or braille's three bytes
        FUZZ_CHECK(first >= 0x20 && (first < 0x7f || first == 0xE2) && at + length <= bytes.size());
        // Written only where the painter placed the cursor, inside the terminal and the viewport.
        FUZZ_CHECK(row_ >= 0 && column_ >= 0 && row_ < size_.rows && column_ < size_.columns);
        const long r = row_ - view_.top, c = column_ - view_.left;
        FUZZ_CHECK(r >= 0 && r < view_.rows && c >= 0 && c < view_.columns);
        ModelCell& cell = cells_[size_t(r) * view_.columns + c];
        cell.glyph = Packed(bytes.data() + at, length);
        cell.ink = ink_;
        ++column_;
        return at + length;
    }

    host::TerminalSize size_;
    host::Viewport view_;
    std::vector<ModelCell> cells_;
    long row_ = -1, column_ = -1;  // unknown until the painter moves it
    int64_t ink_ = -1;
};

// xterm's nearest colour, remembered: a search of 240 for every cell checked would be most of the run.
int64_t Xterm256Ink(const uint8_t rgb[3]) {
    static std::unordered_map<uint32_t, uint8_t> known;
    const uint32_t key = uint32_t(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    return known[key] = host::NearestXterm256(rgb);
}

// What picture cell (r, c) of the viewport should show in that style.
ModelCell Expected(const BrailleCell* cells, const host::TerminalPainter& painter, Glyphs glyphs, ColourDepth depth,
                   int r, int c) {
    static host::PictureRow rows[2][host::kMaxPictureRows];
    static const bool known =
        (host::PictureRows(Glyphs::kBraille, rows[0]), host::PictureRows(Glyphs::kAscii, rows[1]));
    (void)known;
    const host::Viewport& view = painter.viewport();
    const host::PictureRow& row = rows[glyphs == Glyphs::kAscii][view.picture_rows[r]];
    const BrailleCell cell = host::PictureCell(cells, row, view.first_column + c);
    ModelCell expected;
    if (!cell.dots) return expected;
    if (glyphs == Glyphs::kBraille) {
        const std::string utf8 = host::BrailleUtf8(cell.dots);
        expected.glyph = Packed(utf8.data(), utf8.size());
    } else {
        expected.glyph = uint8_t(row.dot_rows == 2 ? host::AsciiShape(cell.dots) : host::AsciiShade(cell.dots));
    }
    const int64_t rgb = int64_t(cell.rgb[0]) << 16 | cell.rgb[1] << 8 | cell.rgb[2];
    if (depth == ColourDepth::kTrueColour) expected.ink = rgb;
    if (depth == ColourDepth::kXterm256) expected.ink = Xterm256Ink(cell.rgb);
    return expected;
}

void CheckShown(const ModelTerminal& terminal, const BrailleCell* cells, const host::TerminalPainter& painter,
                Glyphs glyphs, ColourDepth depth) {
    const host::Viewport& view = painter.viewport();
    for (int r = 0; r < view.rows; ++r) {
        for (int c = 0; c < view.columns; ++c) {
            const ModelCell want = Expected(cells, painter, glyphs, depth, r, c);
            const ModelCell& shown = terminal.At(r, c);
            FUZZ_CHECK(shown.glyph == want.glyph);
            if (depth != ColourDepth::kNone && want.ink >= 0) FUZZ_CHECK(shown.ink == want.ink);
        }
    }
}

void CheckViewport(const host::Viewport& view, host::TerminalSize size) {
    const int columns = size.columns < 1 ? 1 : size.columns, rows = size.rows < 1 ? 1 : size.rows;
    FUZZ_CHECK(view.columns >= 1 && view.first_column >= 0 && view.first_column + view.columns <= host::kCellColumns);
    FUZZ_CHECK(view.rows >= 1 && view.rows <= host::kMaxPictureRows);
    FUZZ_CHECK(view.left >= 0 && view.left + view.columns <= columns);
    FUZZ_CHECK(view.top >= 0 && view.top + view.rows <= rows);
}

host::TerminalSize SizeAt(const uint8_t* bytes) { return {bytes[0] << 8 | bytes[1], bytes[2] << 8 | bytes[3]}; }

// A picture's 80x25 cells from `body`, read round from `offset`: two bytes
// a cell, its dots and its colour among 64 that the body's first bytes make,
// as the program's few colours at a time come from its palette.
std::vector<BrailleCell> Picture(const uint8_t* body, size_t size, size_t offset) {
    std::vector<BrailleCell> cells(host::kCells);
    for (size_t k = 0; k < cells.size(); ++k) {
        cells[k].dots = body[(offset + 2 * k) % size];
        const size_t colour = body[(offset + 2 * k + 1) % size] % 64;
        for (int b = 0; b < 3; ++b) cells[k].rgb[b] = cells[k].dots ? body[(3 * colour + b) % size] : 0;
    }
    return cells;
}

// Paints `cells` on the model and holds the outcome to them; then paints them again, which writes nothing.
void PaintAndCheck(host::TerminalPainter* painter, ModelTerminal* terminal, const std::vector<BrailleCell>& cells,
                   Glyphs glyphs, ColourDepth depth) {
    std::string out;
    painter->Paint(cells.data(), &out);
    terminal->Read(out);
    CheckShown(*terminal, cells.data(), *painter, glyphs, depth);
    std::string again;
    painter->Paint(cells.data(), &again);
    FUZZ_CHECK(again.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    const ColourDepth depth = ColourDepth(data[0] % 3);
    const Glyphs glyphs = data[0] / 3 % 2 ? Glyphs::kAscii : Glyphs::kBraille;
    const host::TerminalSize sizes[2] = {SizeAt(data + 1), SizeAt(data + 5)};
    const uint8_t* body = data + 9;
    const size_t body_size = size - 9;
    const std::vector<BrailleCell> first = Picture(body, body_size, 0),
                                   second = Picture(body, body_size, body_size / 2);

    host::TerminalPainter painter(depth, glyphs);
    for (const host::TerminalSize& terminal_size : sizes) {
        painter.Reset(terminal_size);
        CheckViewport(painter.viewport(), terminal_size);
        host::TerminalSize shown = terminal_size;
        if (shown.columns < 1) shown.columns = 1;
        if (shown.rows < 1) shown.rows = 1;
        ModelTerminal terminal(shown, painter.viewport());
        PaintAndCheck(&painter, &terminal, first, glyphs, depth);
        PaintAndCheck(&painter, &terminal, second, glyphs, depth);  // only what changed
    }
    return 0;
}
