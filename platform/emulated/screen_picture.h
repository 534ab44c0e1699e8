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
};

// Mode 13h: the 320x200 plane. Text modes: the 80x25 cells as 8x8 glyphs,
// 640x200, each cell's colours looked up through the text palette.
IndexedPicture CaptureScreen();

// Nearest-neighbour scaling to `scale` x 320 pixels wide at 4:3, as a VGA
// monitor shows 320x200 (each pixel 1.2 times as tall as wide).
IndexedPicture ScaleToFourThirds(const IndexedPicture& picture, int scale);

// The picture through its palette, one 0xFFRRGGBB a pixel, as the windows
// draw it.
void ToArgb(const IndexedPicture& picture, std::vector<uint32_t>* argb);

}  // namespace host

#endif
