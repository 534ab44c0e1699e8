// A screenshot as a person sees the screen: the 4:3 picture at 1600x1200,
// whatever the mode. Mode 13h is 5 by 6 whole pixels a pixel; the text
// screen has 3 lines for each of its 400, and its 720 columns are scaled
// sharply (whole pixels, then one linear pass) to 1600, since no 4:3 size
// that is a whole multiple of 720x400 is small enough to use.
#ifndef ZYK_PLATFORM_DISPLAYS_SCREENSHOT_PICTURE_H
#define ZYK_PLATFORM_DISPLAYS_SCREENSHOT_PICTURE_H

#include <stdint.h>

#include <vector>

#include "platform/emulated/screen_picture.h"

namespace host {

constexpr int kScreenshotWidth = 1600;
constexpr int kScreenshotHeight = 1200;

// The screenshot in RGB.
RgbPicture ScreenshotPicture(const IndexedPicture& screen);
// The same as red, green, blue and 255, 4 bytes a pixel, as a canvas takes it.
std::vector<uint8_t> ScreenshotRgba(const IndexedPicture& screen);

}  // namespace host

#endif
