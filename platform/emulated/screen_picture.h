// What the emulated PC's screen shows, as an indexed picture with the DAC as
// its palette (8 bits a component).
#ifndef ZYK_PLATFORM_EMULATED_SCREEN_PICTURE_H
#define ZYK_PLATFORM_EMULATED_SCREEN_PICTURE_H

#include <stdint.h>

#include <vector>

namespace host {

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major palette indices
    uint8_t palette[256][3] = {};
    // A pixel's shape as a VGA monitor shows the picture at 4:3, width to
    // height: 5:6 for 320x200, 20:27 for the text screen's 720x400, 1:1
    // once scaled to 4:3.
    int pixel_width = 1, pixel_height = 1;
};

// A picture in 8-bit red, green and blue, 3 bytes a pixel, row-major.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The VGA's text screen in mode 3: 80x25 cells of 9x16 dots.
constexpr int kTextCellWidth = 9;
constexpr int kTextCellHeight = 16;
constexpr int kTextScreenWidth = 80 * kTextCellWidth;    // 720
constexpr int kTextScreenHeight = 25 * kTextCellHeight;  // 400
// The cursor covers lines 13 and 14 of its cell, the start and end lines
// 0Dh and 0Eh that the video BIOS sets for mode 3, and blinks: shown for 8
// retraces, hidden for 8.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;
constexpr uint64_t kCursorBlinkRetraces = 8;

// Whether the text cursor shows at retrace n.
inline bool TextCursorShown(uint64_t retrace) { return retrace / kCursorBlinkRetraces % 2 == 0; }

// The screen as the monitor shows it at retrace `retrace`. Mode 13h: the
// 320x200 plane. Text modes: 720x400, each cell's character from the 8x16
// text font in its colours through the text palette; the ninth column is
// the background, except for the line-drawing characters C0h to DFh, where
// it repeats the eighth; and the cursor where the hardware has it, in the
// colour of its cell's character, when it shows.
IndexedPicture CaptureScreen(uint64_t retrace);
// At the machine's own retrace count.
IndexedPicture CaptureScreen();

// Nearest-neighbour scaling to width x height (square pixels).
IndexedPicture ScaleTo(const IndexedPicture& picture, int width, int height);

// Nearest-neighbour scaling to `scale` x 320 pixels wide at 4:3, as a VGA
// monitor shows 320x200 (each pixel 1.2 times as tall as wide); a text
// screen is brought to the same size.
IndexedPicture ScaleToFourThirds(const IndexedPicture& picture, int scale);

// The picture through its palette, one 0xFFRRGGBB a pixel, as the windows
// draw it.
void ToArgb(const IndexedPicture& picture, std::vector<uint32_t>* argb);

}  // namespace host

#endif
