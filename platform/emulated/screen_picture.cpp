/*
 * Turns the machine's video memory and DAC into an indexed picture, then scales it or converts it
 * to ARGB. CaptureScreen copies the graphics plane as it is, or draws the text cells and lays the
 * cursor over them. In both cases pixels are DAC indices and the palette is the whole DAC, so
 * colours are resolved only in ToArgb. Scaling works on the indices and carries the palette along.
 */
#include "platform/emulated/screen_picture.h"

#include <algorithm>

#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/four_thirds.h"

namespace host {
namespace {

static_assert(kTextScreenWidth == kTextColumns * kTextCellWidth && kTextScreenHeight == kTextRows * kTextCellHeight,
              "the text screen is 80x25 cells");

// The VGA repeats a glyph's eighth column in the ninth for these, so that
// horizontal lines and boxes join across the cells; the others get the
// background there.
bool IsLineDrawing(uint8_t character) { return character >= 0xC0 && character <= 0xDF; }

void DrawTextScreen(IndexedPicture* picture) {
    picture->width = kTextScreenWidth;
    picture->height = kTextScreenHeight;
    const PictureSize pixel = FourThirdsPixel({kTextScreenWidth, kTextScreenHeight});
    picture->pixel_width = pixel.width;
    picture->pixel_height = pixel.height;
    picture->pixels.assign(size_t(picture->width) * picture->height, 0);
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const uint8_t character = TextCharacterAt(row, column);
            const uint8_t attribute = TextAttributeAt(row, column);
            // The low four bits choose the ink and bits 4 to 6 the paper; bit 7 is masked off.
            // Attribute 1Fh gives ink 15 on paper 1. Both go through TextColourEntry, since pixels
            // hold DAC entries, not text colours.
            const uint8_t ink = TextColourEntry(attribute & 15), paper = TextColourEntry((attribute >> 4) & 7);
            const uint8_t* glyph = TextFont + character * kTextCellHeight;
            for (int line = 0; line < kTextCellHeight; ++line) {
                // Nine bits, leftmost dot in bit 8: the glyph's eight move up one and bit 0 is the
                // ninth column. A glyph line of FFh becomes 1FFh for a line-drawing character and
                // 1FEh for any other.
                const unsigned bits = unsigned(glyph[line]) << 1 | (IsLineDrawing(character) ? glyph[line] & 1 : 0);
                uint8_t* to =
                    &picture->pixels[size_t(row * kTextCellHeight + line) * kTextScreenWidth + column * kTextCellWidth];
                for (int dot = 0; dot < kTextCellWidth; ++dot)
                    to[dot] = (bits >> (kTextCellWidth - 1 - dot)) & 1 ? ink : paper;
            }
        }
    }
}

// Draws over the finished text screen, so DrawTextScreen must have sized and filled the pixels
// first.
void DrawTextCursor(IndexedPicture* picture) {
    // The location counts cells row by row: 85 is row 1, column 5, and 2000 is the first one past
    // the screen, giving row 25.
    const int row = Pc().hardware_cursor / kTextColumns, column = Pc().hardware_cursor % kTextColumns;
    if (row >= kTextRows) return;  // off the screen, as the CRTC allows
    const uint8_t ink = TextColourEntry(TextAttributeAt(row, column) & 15);
    for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
        uint8_t* to =
            &picture->pixels[size_t(row * kTextCellHeight + line) * kTextScreenWidth + column * kTextCellWidth];
        std::fill(to, to + kTextCellWidth, ink);
    }
}

}  // namespace

IndexedPicture CaptureScreen(uint64_t retrace) {
    const Machine& pc = Pc();
    IndexedPicture picture;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) picture.palette[i][c] = DacTo8Bit(pc.dac[i][c]);
    if (!IsTextMode(pc.mode)) {
        picture.width = kScreenWidth;
        picture.height = kScreenHeight;
        const PictureSize pixel = FourThirdsPixel({kScreenWidth, kScreenHeight});
        picture.pixel_width = pixel.width;
        picture.pixel_height = pixel.height;
        // The plane is larger than the screen, so only its first 64,000 bytes are taken. They are
        // copied, so the picture stays the same while the program draws on.
        picture.pixels.assign(pc.plane, pc.plane + kScreenWidth * kScreenHeight);
        return picture;
    }
    DrawTextScreen(&picture);
    if (TextCursorShown(retrace)) DrawTextCursor(&picture);
    return picture;
}

IndexedPicture CaptureScreen() { return CaptureScreen(Pc().retraces); }

// The result keeps the default 1:1 pixel shape, whatever shape the source had. Width and height
// must be positive.
IndexedPicture ScaleTo(const IndexedPicture& picture, int width, int height) {
    IndexedPicture scaled;
    std::copy(&picture.palette[0][0], &picture.palette[0][0] + 256 * 3, &scaled.palette[0][0]);
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(size_t(scaled.width) * scaled.height);
    // Which source column each output column shows, worked out once; a row
    // that shows the same source row as the one above is a copy of it.
    std::vector<int> from_x(size_t(scaled.width));
    // Rounding down keeps the index below the source width: from 320 to 640 columns, 0 and 1 show
    // column 0, and 639 shows 319. The product is taken in 64 bits so that it cannot overflow.
    for (int x = 0; x < scaled.width; ++x) from_x[size_t(x)] = int(int64_t(x) * picture.width / scaled.width);
    int previous_y = -1;
    for (int y = 0; y < scaled.height; ++y) {
        const int from_y = int(int64_t(y) * picture.height / scaled.height);
        uint8_t* row = scaled.pixels.data() + size_t(y) * scaled.width;
        // Going from 200 rows to 240, rows 0 and 1 both show source row 0, so row 1 is copied.
        // Starting previous_y at -1 means row 0 never looks for a row above it.
        if (from_y == previous_y) {
            std::copy(row - scaled.width, row, row);
            continue;
        }
        const uint8_t* source = picture.pixels.data() + size_t(from_y) * picture.width;
        for (int x = 0; x < scaled.width; ++x) row[x] = source[from_x[size_t(x)]];
        previous_y = from_y;
    }
    return scaled;
}

IndexedPicture ScaleToFourThirds(const IndexedPicture& picture, int scale) {
    const PictureSize size = FourThirdsAtScale(scale);
    return ScaleTo(picture, size.width, size.height);
}

// The palette is packed once, with full alpha, so each pixel costs one lookup.
void ToArgb(const IndexedPicture& picture, std::vector<uint32_t>* argb) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | uint32_t(picture.palette[i][0]) << 16 | uint32_t(picture.palette[i][1]) << 8 |
                     picture.palette[i][2];
    argb->resize(picture.pixels.size());
    for (size_t k = 0; k < picture.pixels.size(); ++k) (*argb)[k] = palette[picture.pixels[k]];
}

}  // namespace host
