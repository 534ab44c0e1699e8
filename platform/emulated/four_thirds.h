// A VGA monitor shows every mode stretched to a 4:3 picture: the sizes and
// shapes that follow from that, for every display and capture of ours.
#ifndef ZYK_PLATFORM_EMULATED_FOUR_THIRDS_H
#define ZYK_PLATFORM_EMULATED_FOUR_THIRDS_H

#include <stdint.h>

#include <cmath>
#include <numeric>

#include "platform/emulated/emulated_pc.h"

namespace host {

struct PictureSize {
    int width, height;
};
inline bool operator==(PictureSize a, PictureSize b) { return a.width == b.width && a.height == b.height; }

struct Rectangle {
    int x, y, w, h;
};

// `scale` x 320 pixels wide at 4:3, mode 13h's columns each `scale` pixels
// wide: 320x240, 640x480, ...
constexpr PictureSize FourThirdsAtScale(int scale) { return {kScreenWidth * scale, kScreenWidth * scale * 3 / 4}; }

// The shape of one pixel, width to height in lowest terms, that shows a
// picture of `size` at 4:3: 5:6 for 320x200 (each pixel 1.2 times as tall
// as wide), 20:27 for the text screen's 720x400.
inline PictureSize FourThirdsPixel(PictureSize size) {
    // Shown as 4 by 3: width x w / (height x h) = 4 / 3.
    const int64_t w = 4 * int64_t(size.height), h = 3 * int64_t(size.width);
    const int64_t common = std::gcd(w, h);
    return {int(w / common), int(h / common)};
}

// The largest 4:3 rectangle centred in an output of w x h pixels: where a
// VGA monitor's picture goes, letterboxed or pillarboxed.
inline Rectangle FourThirdsRect(int w, int h) {
    Rectangle rect;
    if (int64_t(w) * 3 >= int64_t(h) * 4) {
        rect.h = h;
        rect.w = int(std::lround(h * 4.0 / 3.0));
    } else {
        rect.w = w;
        rect.h = int(std::lround(w * 3.0 / 4.0));
    }
    rect.x = (w - rect.w) / 2;
    rect.y = (h - rect.h) / 2;
    return rect;
}

}  // namespace host

#endif
